#pragma once
// The dispenser and nozzle commands: the dispensers in memory (answered in the router), the
// stored dispensers, and the saves, deletions and restorations of dispensers and nozzles.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_dispenser_commands(commands::Router& router);

}  // namespace dorvant::commands
