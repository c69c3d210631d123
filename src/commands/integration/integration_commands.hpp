#pragma once
// The accounting integration's commands: the settings (read and save), the connection check, the
// outbox list and one row, the retries, the resync and the reconciliation of a period. Each needs
// a logged-in Administrator or Manager and answers with the reply envelope; the password is
// never part of a reply or an audit line.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_integration_commands(commands::Router& router);

}  // namespace dorvant::commands
