#pragma once
// The product and price commands: the product lists, page and single product, saving, soft
// deletion, restoration and permanent deletion, the balance recalculation, the product reports,
// and a product's prices (list, save, delete). A saved or deleted price hands the reloaded
// product to the dispensers held in memory.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_product_commands(commands::Router& router);

}  // namespace dorvant::commands
