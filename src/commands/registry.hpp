#pragma once
// Every area's command module in one table. The core registers them all with one call, so no
// other file includes the modules; a new area adds its row here (registry.cpp) and nothing else.
//
//   commands::register_area_commands(router);   // a name registered twice throws std::logic_error

#include <span>
#include <string_view>

#include "commands/router.hpp"

namespace dorvant::commands {

struct CommandArea {
  std::string_view name;  // the area's folder under src/commands
  void (*register_commands)(Router& router);
};

// The areas in registration order.
std::span<const CommandArea> command_areas();

// Registers the commands of every area.
void register_area_commands(Router& router);

}  // namespace dorvant::commands
