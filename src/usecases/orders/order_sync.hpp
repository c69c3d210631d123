#pragma once
// What the central server learns of an order: the order with its lines, fuelling orders and
// payments as stored, or a payment that left for good.
//
//   DORVANT_TRY(push_order(tx, order_id));          // in the transaction that changed them
//   DORVANT_TRY(push_removed_payment(tx, row_id, now));  // before the row is deleted

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "records/order_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::usecases {

// Queues an "upsert" of the orders row, then of each order_items row of the order, each
// fueling_order row of those lines and each payments row of the order, as stored (soft-deleted
// rows included). No order row: nothing is queued. A failure leaves records half-queued: the
// caller rolls its transaction back.
[[nodiscard]] types::Result<void> push_order(SQLite::Database& db, std::string_view order_id);
// Whose ids the rows of an order carry: ids stored before, or ids made in the caller's
// transaction (payments that replaced the stored ones), which no change record can name yet.
enum class OrderRowIds { Stored, MadeHere };

// The same for a writer that holds the orders row and its payments' rows (all of them) as stored
// in its transaction; `payments` says whose ids those carry.
[[nodiscard]] types::Result<void> push_order(SQLite::Database& db, const entity::orders::Model& order,
                                             const std::vector<entity::payments::Model>& payment_rows,
                                             OrderRowIds payments);

// Queues the payment row as deleted: a copy with deleted_at = updated_at = now and version + 1.
// No such row: nothing is queued.
[[nodiscard]] types::Result<void> push_removed_payment(SQLite::Database& db, std::string_view payment_id,
                                                       const types::UtcTime& now);

// Queues, as stored, the rows the holds of the order's pours write (the card, the contract
// product's quota, else the contract's money limit): their spending and reserves go to the
// server in the transaction that moved them, so no pull of an earlier copy takes them back.
[[nodiscard]] types::Result<void> push_held_rows(SQLite::Database& db, const records::OrderEntity& order,
                                                 const std::optional<std::string>& contract_id);

}  // namespace dorvant::usecases
