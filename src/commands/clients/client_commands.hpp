#pragma once
// The client commands: the paged list, one client with its cards, the save, soft deletion and
// restoration, the administrator's full list and permanent deletion, and the client report.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_client_commands(commands::Router& router);

}  // namespace dorvant::commands
