#pragma once
// The device-configuration commands. The four configuration commands answer with the record
// itself (each set secret as the mask) and reject a call with the error's JSON form; the two
// template commands need no context and answer the built-in texts.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_device_config_commands(commands::Router& router);

}  // namespace dorvant::commands
