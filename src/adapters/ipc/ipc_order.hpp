#pragma once
// The order commands: opening orders of each shop and stock kind, their lines, payments,
// closing and deletion, the income-order corrections, closing a pour from the till, the comment,
// and the order lists and reports.

#include "app/router.hpp"

namespace dorvant::ipc {

void register_order_commands(app::Router& router);

}  // namespace dorvant::ipc
