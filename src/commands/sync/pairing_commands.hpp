#pragma once
// The pairing commands: the employee's login and the company's departments (no context, no
// login: they store nothing), the set-up commands (claim by UUID, set-up code, set-up after the
// login, one-step set-up), which answer their own reply records, and the factory reset and the
// unpair, which answer the envelope.
//
// Access: reset and unpair need Administrator. The set-up commands need no login while the
// till is not registered; re-pairing a registered till needs Administrator.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_pairing_commands(commands::Router& router);

}  // namespace dorvant::commands
