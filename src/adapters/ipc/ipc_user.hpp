#pragma once
// The user administration commands: the user lists, creating and updating users, deleting,
// restoring, changing passwords.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_user_commands(app::Router& router);

}  // namespace dorvant::ipc
