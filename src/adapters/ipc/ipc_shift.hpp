#pragma once
// The shift commands: opening and closing, the list of shifts, the shift closed at an instant,
// deleting a shift; and the bodies of the two shift commands the router answers itself.

#include "app/invocation.hpp"
#include "app/reply.hpp"
#include "app/router.hpp"

namespace dorvant::ipc {

void register_shift_commands(app::Router& router);

// `get_current_shift` and `get_shift_close_blockers`, answered inside the router.
app::Reply get_current_shift(app::Invocation& inv);
app::Reply get_shift_close_blockers(app::Invocation& inv);

}  // namespace dorvant::ipc
