#pragma once
// Deleting an order from the till (or after a pump refused its preset): holds given back, the
// rows marked deleted (an empty order removed outright, queued as deleted when it had been
// queued), the order out of the till's list, the order queued for the central server, and the
// on_deleted hook.

#include <cstdint>
#include <string>

#include "domain/usecases/order_hooks.hpp"
#include "domain/usecases/order_store_fuelling.hpp"
#include "infrastructure/datasources/database/data_store.hpp"
#include "infrastructure/repositories/settlement_journal_repository.hpp"
#include "shared/ctx/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// 1 on success; Dispenser "order_not_found". A failing deletion prints "delete order usecase: "
// with the error to standard error and changes no row (holds already given back stay so).
[[nodiscard]] types::Result<std::uint64_t> soft_delete_order(const database::DataStore& store,
                                                             ctx::ActiveOrders& active, const std::string& order_id,
                                                             const repositories::HoldTargets& targets,
                                                             const ProductBalance& balance, const OrderHooks& hooks);

}  // namespace dorvant::usecases
