#pragma once
// `login` and `is_login`: who operates the till.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_auth_commands(app::Router& router);

}  // namespace dorvant::ipc
