#pragma once
// The running core behind `Core`, with the start-up hooks tests need.

#include <memory>

#include "app/core_api.hpp"
#include "app/init_app.hpp"
#include "commands/router.hpp"

namespace dorvant::app {

// Registers every area's commands; a name registered twice throws std::logic_error.
void register_all_commands(commands::Router& router);

// `start_core` with explicit start-up hooks.
std::unique_ptr<Core> start_core_with(const CoreOptions& options, InitHooks hooks);

}  // namespace dorvant::app
