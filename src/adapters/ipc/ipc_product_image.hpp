#pragma once
// The product picture commands (copy, resolve, delete, migrate) and the product label print.
// Copying and deleting need an Administrator or a Manager, resolving and migrating a logged-in
// user; the label print needs no login. All answer in the reply envelope.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_product_image_commands(app::Router& router);

}  // namespace dorvant::ipc
