#pragma once
// The sync engine's commands: status and pending count (open), force, disconnect and connect of
// the engine in the slot, cursor reset and full re-upload, and the two credential saves
// (Administrator). They answer with the reply envelope.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_sync_commands(commands::Router& router);

}  // namespace dorvant::commands
