#pragma once
// The user administration commands: the user lists, creating and updating users, deleting,
// restoring, changing passwords.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_user_commands(commands::Router& router);

}  // namespace dorvant::commands
