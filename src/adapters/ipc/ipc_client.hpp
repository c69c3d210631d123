#pragma once
// The client commands: the paged list, one client with its cards, the save, soft deletion and
// restoration, the administrator's full list and permanent deletion, and the client report.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_client_commands(app::Router& router);

}  // namespace dorvant::ipc
