#pragma once
// The dispenser and nozzle commands: the dispensers in memory (answered in the router), the
// stored dispensers, and the saves, deletions and restorations of dispensers and nozzles.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_dispenser_commands(app::Router& router);

}  // namespace dorvant::ipc
