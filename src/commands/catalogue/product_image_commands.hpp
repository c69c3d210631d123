#pragma once
// The product picture commands (copy, resolve, delete, migrate) and the product label print.
// Copying and deleting need an Administrator or a Manager, resolving and migrating a logged-in
// user; the label print needs no login. All answer in the reply envelope.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_product_image_commands(commands::Router& router);

}  // namespace dorvant::commands
