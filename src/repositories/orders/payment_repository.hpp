#pragma once
// The payments of orders: rows to PaymentEntity (unknown `payment_type` texts read as Unknown;
// a payment read from a row knows neither its order nor its card), the payments of a set of
// orders in one statement, the insert of a new payment, and the removal of a purged order's
// payments with the tombstones the central server needs.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/order_records.hpp"
#include "entity/payments.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories {

using PaymentRow = entity::payments::Model;
using PaymentsByOrder = std::unordered_map<std::string, std::vector<records::PaymentEntity>>;

records::PaymentEntity payment_from_model(PaymentRow row);

// Every payment of these orders, soft-deleted ones included, grouped by order id in row order.
// No ids: an empty map and no statement.
[[nodiscard]] types::Result<PaymentsByOrder> find_payments_by_order_ids(const database::Conn& conn,
                                                                        const std::vector<std::string>& order_ids);

// The row of a payment of `order_id`: a new id when the payment has none, the card's id, the
// record's `created_at` / `deleted_at` / `version`, `updated_at` = now.
PaymentRow payment_row(std::string_view order_id, const records::PaymentEntity& payment, std::string_view now);

// Inserts the payment's row on `db`; the row as written.
[[nodiscard]] types::Result<PaymentRow> insert_payment(const database::Conn& db, std::string_view order_id,
                                                       const records::PaymentEntity& payment, std::string_view now);

// Queues, for every payment of the order (soft-deleted ones too), an "upsert" of a copy with
// `deleted_at` = `updated_at` = now and `version` + 1, then deletes the rows. A failing read or
// queueing leaves the deletion to go on; a failing delete is returned.
[[nodiscard]] types::Result<void> purge_order_payments(SQLite::Database& tx, std::string_view order_id,
                                                       std::string_view now);

}  // namespace dorvant::repositories
