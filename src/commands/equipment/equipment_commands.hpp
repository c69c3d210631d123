#pragma once
// The equipment commands: the dispenser serial ports, the tanks and the cameras.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_equipment_commands(commands::Router& router);

}  // namespace dorvant::commands
