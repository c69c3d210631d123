#pragma once
// The order commands: opening orders of each shop and stock kind, their lines, payments,
// closing and deletion, the income-order corrections, closing a pour from the till, the comment,
// and the order lists and reports. Every command that writes to an order holds the order's write
// lock (usecases::lock_order_writes) through its reply. `get_active_orders` needs a logged-in
// user like the other lists: the open orders are the station's data.

#include "commands/router.hpp"

namespace dorvant::commands {

void register_order_commands(commands::Router& router);

}  // namespace dorvant::commands
