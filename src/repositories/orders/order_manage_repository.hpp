#pragma once
// The writes of the order commands that the order store does not already make: a line taken
// off an order with everything hanging on it, the order row's totals and stamps, the received
// date, the comment, and the payment rows of one order.
//
// Every function runs on the connection it is given (the caller's transaction when it has one)
// and writes no change record unless it says so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity/order_items.hpp"
#include "database/statement_exec.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories {

// The order_items row with this id, live or not.
[[nodiscard]] types::Result<std::optional<entity::order_items::Model>> find_order_item_row(const database::Conn& conn,
                                                                                           std::string_view id);

// True when a change of this row was ever queued for the central server.
[[nodiscard]] types::Result<bool> row_was_queued(const database::Conn& conn, std::string_view entity_type,
                                                 std::string_view id);

// Deletes the line with its taxes, discounts and fuelling order. The line and its fuelling order
// are first queued as deleted (deleted_at = updated_at = now, version + 1) when a change of them
// had ever been queued, so the central server never keeps a line the till no longer has. The
// product's balance loses what the line counted.
[[nodiscard]] types::Result<void> delete_order_line(SQLite::Database& tx, std::string_view line_id,
                                                    std::string_view now);

// An order's totals as its row holds them.
struct OrderTotals {
  types::Decimal summ;
  types::Decimal tax;
};

// summ / tax = the sums over the live lines; with `bump`, updated_at = now and version + 1.
// Dispenser("order_not_found") when no order row has the id. Given the totals the row held when
// the caller read it in this transaction, a total equal to its stored one (10.0 = 10.00) is not
// written again (that would rewrite its index for nothing); with nothing to write, no statement
// runs.
[[nodiscard]] types::Result<void> store_order_totals(const database::Conn& db, std::string_view order_id, bool bump,
                                                     std::string_view now,
                                                     const std::optional<OrderTotals>& stored = std::nullopt);

// d_received (NULL when none), updated_at = now, version + 1.
[[nodiscard]] types::Result<void> set_order_received(const database::Conn& db, std::string_view order_id,
                                                     const std::optional<types::UtcTime>& received,
                                                     std::string_view now);

// comment only (NULL when none); Database error when no row changed.
[[nodiscard]] types::Result<void> set_order_comment(const database::Conn& db, std::string_view order_id,
                                                    const std::optional<std::string>& comment);

// The payments rows of the order (soft-deleted ones included), in row order.
[[nodiscard]] types::Result<std::vector<PaymentRow>> payment_rows_of_order(const database::Conn& conn,
                                                                           std::string_view order_id);
// The payments row with this id, or none.
[[nodiscard]] types::Result<std::optional<PaymentRow>> find_payment_row(const database::Conn& conn,
                                                                        std::string_view id);
// Deletes the payments row; the number of rows removed.
[[nodiscard]] types::Result<std::int64_t> delete_payment_row(const database::Conn& db, std::string_view id);
// Deletes every payments row of the order.
[[nodiscard]] types::Result<std::int64_t> delete_order_payment_rows(const database::Conn& db,
                                                                    std::string_view order_id);

}  // namespace dorvant::repositories
