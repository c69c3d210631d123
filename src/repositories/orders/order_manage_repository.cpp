/*
 * Changes parts of a stored order: removes a line with its dependent rows, rewrites the order's
 * totals, sets the received date or comment, and reads or deletes its payment rows. Removing a
 * line first queues tombstones from the rows still stored, then deletes the children, and last the
 * line itself inside following_balances so that the product balance follows. Totals go out as one
 * UPDATE assembled from what has changed, while the received date and comment go through the
 * active model and update_order_row. Several statements may run in one call and no transaction is
 * opened here, so a caller that needs all or nothing must hold one.
 */
#include "repositories/orders/order_manage_repository.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "entity/fueling_order.hpp"
#include "entity/order_item_discounts.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/orders.hpp"
#include "entity/payments.hpp"
#include "entity/sync_queue.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"
#include "sync/line_balance.hpp"

namespace dorvant::repositories {

using sync::CountedLines;
using sync::following_balances;

namespace items = entity::order_items;
namespace fuel = entity::fueling_order;
namespace pay = entity::payments;
namespace orders = entity::orders;
using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

// The gate for the deletes below. A statement that cannot be built returns its error before
// anything runs, and the result is the number of rows removed, 0 when the condition matches none.
Result<std::int64_t> delete_where(const database::Conn& db, const database::TableInfo& table,
                                  const database::Condition& where) {
  return from_db(database::execute(db, DORVANT_TRY(from_db(database::delete_statement(table, where)))));
}

}  // namespace

Result<std::optional<items::Model>> find_order_item_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<items::Entity>(conn, {Value(id)}));
}

// Counts the queue entries that match both type and id, whatever their state. The type is compared
// as plain text, so it must be spelled as the queue holds it: "fueling_orders" here, although the
// table is fueling_order.
Result<bool> row_was_queued(const database::Conn& conn, std::string_view entity_type, std::string_view id) {
  namespace queue = entity::sync_queue;
  database::Select select(queue::table);
  select.where(database::eq(queue::ref(queue::Column::entity_type), Value(entity_type)));
  select.where(database::eq(queue::ref(queue::Column::entity_id), Value(id)));
  const auto n = DORVANT_TRY(from_db(database::query_integer(conn, DORVANT_TRY(from_db(select.build_count())))));
  return n > 0;
}

Result<void> delete_order_line(SQLite::Database& tx, std::string_view line_id, std::string_view now) {
  const database::Conn conn(tx);
  database::Select fuel_rows(fuel::table);
  fuel_rows.where(database::eq(fuel::ref(fuel::Column::order_item_id), Value(line_id)));
  // The fuelling rows are read before any delete, because their ids and versions are needed for
  // the tombstones.
  const auto fuelings = DORVANT_TRY(from_db(entity::fetch_all<fuel::Entity>(conn, fuel_rows)));
  for (const auto& f : fuelings) {
    if (DORVANT_TRY(row_was_queued(conn, "fueling_orders", f.id)))
      DORVANT_TRY(order_sql::queue_tombstone(tx, "fueling_orders", f.id, f.version, now));
  }
  // The row is looked up for its version. When no line has the id, the queue is not asked and no
  // tombstone is written; the deletes that follow then find no line to remove and the call still
  // succeeds.
  if (const auto line = DORVANT_TRY(find_order_item_row(conn, line_id));
      line && DORVANT_TRY(row_was_queued(conn, "order_items", line_id))) {
    DORVANT_TRY(order_sql::queue_tombstone(tx, "order_items", line_id, line->version, now));
  }
  namespace taxes = entity::order_item_taxes;
  namespace discounts = entity::order_item_discounts;
  DORVANT_TRY(delete_where(conn, taxes::table, database::eq(taxes::ref(taxes::Column::order_item_id), Value(line_id))));
  DORVANT_TRY(delete_where(conn, discounts::table,
                           database::eq(discounts::ref(discounts::Column::order_item_id), Value(line_id))));
  DORVANT_TRY(delete_where(conn, fuel::table, database::eq(fuel::ref(fuel::Column::order_item_id), Value(line_id))));
  // Only the delete of the line row runs inside following_balances, which needs the line still
  // stored when it is called. Deleting the row ahead of this call would leave nothing to take off
  // the product's balance.
  return following_balances(conn, CountedLines::of_line(line_id), [&]() -> Result<void> {
    DORVANT_TRY(delete_where(conn, items::table, database::eq(items::ref(items::Column::id), Value(line_id))));
    return {};
  });
}

Result<void> store_order_totals(const database::Conn& db, std::string_view order_id, bool bump, std::string_view now,
                                const std::optional<OrderTotals>& stored) {
  const auto [cost, tax] = DORVANT_TRY(sum_order_line_totals(db, order_id));
  database::BuiltStatement statement{"UPDATE \"orders\" SET", {}};
  // Each call adds exactly one bind, so an empty bind list means this is the first assignment and
  // needs a space instead of a comma. An assignment text with more or fewer than one placeholder
  // would break both the separator and the order of the binds.
  const auto put = [&](std::string_view assignment, Value value) {
    statement.sql += statement.binds.empty() ? " " : ", ";
    statement.sql += assignment;
    statement.binds.push_back(std::move(value));
  };
  // Two assignments share this one bind; the version is raised by the database from its stored
  // value. With bump and both totals changed, the binds are now, summ, tax and, added last, the
  // order id.
  if (bump) put("\"updated_at\" = ?, \"version\" = \"version\" + 1", Value(now));
  // Without `stored` the total is always written. With stored totals of 10.00 and 2.00 and new
  // sums of 10.0 and 3.00, only tax is assigned.
  if (!stored || cost != stored->summ) put("\"summ\" = ?", Value(cost));
  if (!stored || tax != stored->tax) put("\"tax\" = ?", Value(tax));
  if (statement.binds.empty()) return {};  // the row the caller read holds these totals already
  statement.sql += " WHERE \"id\" = ?";
  statement.binds.emplace_back(order_id);
  // No row changed means that no order has this id. The early return above comes before this
  // check, so a call with nothing to write does not test whether the order exists.
  if (DORVANT_TRY(from_db(database::execute(db, statement))) == 0) return std::unexpected(err_order_not_found());
  return {};
}

Result<void> set_order_received(const database::Conn& db, std::string_view order_id,
                                const std::optional<types::UtcTime>& received, std::string_view now) {
  auto form = DORVANT_TRY(find_order_active_model(db, order_id));
  // The new version is worked out from the row just read: a stored 4 is written as 5. None of the
  // columns put here is one for which update_order_row recounts balances.
  const auto version = form.values().version;
  form.put<orders::Column::d_received>(received);
  form.put<orders::Column::updated_at>(std::string(now));
  form.put<orders::Column::version>(version + 1);
  DORVANT_TRY(update_order_row(db, form));
  return {};
}

Result<void> set_order_comment(const database::Conn& db, std::string_view order_id,
                               const std::optional<std::string>& comment) {
  auto form = DORVANT_TRY(find_order_active_model(db, order_id));
  form.put<orders::Column::comment>(comment);
  const auto changed = DORVANT_TRY(update_order_row(db, form));
  // A missing order has already failed in find_order_active_model with order_not_found; this
  // covers an update that matched no row after that read.
  if (changed == 0) return std::unexpected(types::AppError::Database("no order row updated"));
  return {};
}

Result<std::vector<PaymentRow>> payment_rows_of_order(const database::Conn& conn, std::string_view order_id) {
  database::Select select(pay::table);
  select.where(database::eq(pay::ref(pay::Column::order_id), Value(order_id)));
  return from_db(entity::fetch_all<pay::Entity>(conn, select));
}

Result<std::optional<PaymentRow>> find_payment_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<pay::Entity>(conn, {Value(id)}));
}

Result<std::int64_t> delete_payment_row(const database::Conn& db, std::string_view id) {
  return delete_where(db, pay::table, database::eq(pay::ref(pay::Column::id), Value(id)));
}

Result<std::int64_t> delete_order_payment_rows(const database::Conn& db, std::string_view order_id) {
  return delete_where(db, pay::table, database::eq(pay::ref(pay::Column::order_id), Value(order_id)));
}

}  // namespace dorvant::repositories
