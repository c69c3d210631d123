#pragma once
// The print commands: the printers of this computer.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_print_commands(commands::Router& router);

}  // namespace dorvant::commands
