#pragma once
// The photo commands: `get_photos`, `save_photo`, `delete_photo`.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_photo_commands(commands::Router& router);

}  // namespace dorvant::commands
