#pragma once
// The shift commands: opening and closing, the current shift and what keeps it from closing
// (both answered in the router), the list of shifts, the shift closed at an instant, deleting a
// shift.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_shift_commands(commands::Router& router);

}  // namespace dorvant::commands
