#pragma once
// The order commands: opening orders of each shop and stock kind, their lines, payments,
// closing and deletion, the income-order corrections, closing a pour from the till, the comment,
// and the order lists and reports.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_order_commands(commands::Router& router);

}  // namespace dorvant::commands
