#pragma once
// The equipment commands: the dispenser serial ports, the tanks and the cameras.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_equipment_commands(app::Router& router);

}  // namespace dorvant::ipc
