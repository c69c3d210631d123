#pragma once
// The discount commands: the live and full lists, the preview of a rule on a product, saving
// with product and group links, soft deletion, restoration and permanent deletion.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_discount_commands(app::Router& router);

}  // namespace dorvant::ipc
