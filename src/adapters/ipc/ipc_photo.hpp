#pragma once
// The photo commands: `get_photos`, `save_photo`, `delete_photo`.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_photo_commands(app::Router& router);

}  // namespace dorvant::ipc
