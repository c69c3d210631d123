#pragma once
// The device-configuration commands. The four configuration commands answer with the record
// itself (each set secret as the mask) and reject a call with the error's JSON form; the two
// template commands need no context and answer the built-in texts.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_device_config_commands(app::Router& router);

}  // namespace dorvant::ipc
