#pragma once
// The dispenser commands: the dispensers in memory (answered in the router).

#include "app/router.hpp"

namespace dorvant::ipc {

void register_dispenser_commands(app::Router& router);

}  // namespace dorvant::ipc
