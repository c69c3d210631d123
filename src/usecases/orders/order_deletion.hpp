#pragma once
// Deleting an order from the till (or after a pump refused its preset): holds given back, the
// rows marked deleted (an empty order removed outright, queued as deleted when it had been
// queued), the order out of the till's list, the order queued for the central server, and the
// on_deleted hook.

#include <cstdint>
#include <string>

#include "usecases/orders/order_hooks.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "database/data_store.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// 1 on success; Dispenser "order_not_found". A failing deletion prints "delete order usecase: "
// with the error to standard error and changes no row (holds already given back stay so).
[[nodiscard]] types::Result<std::uint64_t> soft_delete_order(const database::DataStore& store,
                                                             station::ActiveOrders& active, const std::string& order_id,
                                                             const repositories::HoldTargets& targets,
                                                             const ProductBalance& balance, const OrderHooks& hooks,
                                                             const types::UtcTime& now);

}  // namespace dorvant::usecases
