#pragma once
// The discount commands: the live and full lists, the preview of a rule on a product, saving
// with product and group links, soft deletion, restoration and permanent deletion.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_discount_commands(commands::Router& router);

}  // namespace dorvant::commands
