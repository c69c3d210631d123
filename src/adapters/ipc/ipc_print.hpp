#pragma once
// The print commands: the printers of this computer.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_print_commands(app::Router& router);

}  // namespace dorvant::ipc
