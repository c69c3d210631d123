#pragma once
// The shift commands: opening and closing, the current shift and what keeps it from closing
// (both answered in the router), the list of shifts, the shift closed at an instant, deleting a
// shift.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_shift_commands(app::Router& router);

}  // namespace dorvant::ipc
