#pragma once
// The payments of an order, one row at a time. Adding queues nothing (the payment travels with
// its order when the order is pushed); a removed payment is queued as deleted before its row goes.
// Rows are stamped, and the order read back, at `now`.
//
//   auto [payment, order] = DORVANT_TRY(add_payment_to_order(store, dto, now));

#include <cstdint>
#include <string>
#include <utility>

#include "records/order_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

// Stores a new payment of an existing order (Dispenser "order_not_found" before anything is
// written) and answers the stored payment with the order reloaded.
[[nodiscard]] types::Result<std::pair<records::PaymentEntity, records::OrderEntity>> add_payment_to_order(
    const database::DataStore& store, const records::CreatePaymentDTO& dto, const types::UtcTime& now);

// Removes the payment of this order (queued as deleted in the same transaction) and answers the
// order reloaded. Dispenser "payment_not_found", "payment_order_mismatch".
[[nodiscard]] types::Result<records::OrderEntity> remove_payment_from_order(const database::DataStore& store,
                                                                            const std::string& order_id,
                                                                            const std::string& payment_id,
                                                                            const types::UtcTime& now);

// Deletes the payment by id (queued as deleted first); the number of rows removed (0 or 1).
[[nodiscard]] types::Result<std::uint64_t> delete_payment(const database::DataStore& store, const std::string& id,
                                                          const types::UtcTime& now);

}  // namespace dorvant::usecases
