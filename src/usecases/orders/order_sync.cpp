#include "usecases/orders/order_sync.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "sync/change_record.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"

namespace dorvant::usecases {

using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

// The ids a statement with one bound text selects.
Result<std::vector<std::string>> ids_of(SQLite::Database& db, const std::string& sql, std::string_view key) {
  const database::Conn conn(db);
  const database::BuiltStatement statement{sql, {Value(key)}};
  auto rows = DORVANT_TRY(repositories::from_db(database::run(conn, statement)));
  std::vector<std::string> out;
  while (DORVANT_TRY(repositories::from_db(rows.next()))) {
    const auto* text = sqlite3_column_text(rows.stmt(), 0);
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  return out;
}

// The change record of a row from its data as serialised, at the version the data carries.
// push_order runs inside a transaction its caller rolls back whole when it fails: a record
// needs no savepoint of its own.
Result<void> queue_data(SQLite::Database& db, std::string_view entity_type, std::string_view id,
                        const types::Json& data) {
  std::int64_t version = 0;
  if (const auto* v = data.find("version"); v && v->as_i64()) version = *v->as_i64();
  return sync::enqueue_sync_change_in_transaction(db, entity_type, id, sync::kUpsert, data, version);
}

Result<void> queue_as_stored(SQLite::Database& db, std::string_view entity_type, std::string_view id) {
  auto data = DORVANT_TRY(sync::serialize_entity_by_id(db, entity_type, id));
  if (!data) return {};
  return queue_data(db, entity_type, id, *data);
}

// Rows of one table of the order's as change record texts, queued. Rows under ids made in the
// caller's transaction have no pending change to remove; the others' are removed by one statement.
Result<void> queue_texts(SQLite::Database& db, std::string_view entity_type, const std::vector<sync::SyncRowText>& rows,
                         OrderRowIds ids) {
  if (ids == OrderRowIds::Stored) return sync::enqueue_sync_changes_text_in_transaction(db, entity_type, rows);
  for (const auto& row : rows)
    DORVANT_TRY(sync::enqueue_new_row_text_in_transaction(db, entity_type, row.entity_id, sync::kUpsert, row.data,
                                                          row.version));
  return {};
}

// Each row of the order's in one table (its lines, its payments), read with its data at once and
// written as text.
Result<void> queue_rows_of_order(SQLite::Database& db, std::string_view entity_type, std::string_view order_id,
                                 OrderRowIds ids) {
  return queue_texts(db, entity_type, DORVANT_TRY(sync::read_row_texts_where(db, entity_type, "order_id", order_id)),
                     ids);
}

// The order's lines and their fuelling orders, after the order's own record.
Result<void> push_order_lines(SQLite::Database& db, std::string_view order_id) {
  DORVANT_TRY(queue_rows_of_order(db, "order_items", order_id, OrderRowIds::Stored));
  for (const auto& id :
       DORVANT_TRY(ids_of(db,
                          "SELECT fueling_order.id FROM fueling_order INNER JOIN order_items ON "
                          "order_items.id = fueling_order.order_item_id WHERE order_items.order_id = ?",
                          order_id)))
    DORVANT_TRY(queue_as_stored(db, "fueling_orders", id));
  return {};
}

}  // namespace

Result<void> push_order(SQLite::Database& db, std::string_view order_id) {
  // An order no row has queues nothing, its lines and payments neither.
  const auto order = DORVANT_TRY(sync::serialize_entity_by_id(db, "orders", order_id));
  if (!order) return {};
  DORVANT_TRY(queue_data(db, "orders", order_id, *order));
  DORVANT_TRY(push_order_lines(db, order_id));
  return queue_rows_of_order(db, "payments", order_id, OrderRowIds::Stored);
}

Result<void> push_order(SQLite::Database& db, const entity::orders::Model& order,
                        const std::vector<entity::payments::Model>& payment_rows, OrderRowIds payments) {
  DORVANT_TRY(sync::queue_order_row_in_transaction(db, order));
  DORVANT_TRY(push_order_lines(db, order.id));
  return queue_texts(db, "payments", sync::payment_row_texts(payment_rows), payments);
}

Result<void> push_held_rows(SQLite::Database& db, const records::OrderEntity& order,
                            const std::optional<std::string>& contract_id) {
  for (const auto& line : order.items) {
    if (!line.fueling_order) continue;
    const auto& fo = *line.fueling_order;
    if (fo.card_id) DORVANT_TRY(sync::queue_row_as_stored(db, "cards", *fo.card_id));
    if (fo.contract_product_id)
      DORVANT_TRY(sync::queue_row_as_stored(db, "contract_products", *fo.contract_product_id));
    else if (contract_id)
      DORVANT_TRY(sync::queue_row_as_stored(db, "contracts", *contract_id));
  }
  return {};
}

Result<void> push_removed_payment(SQLite::Database& db, std::string_view payment_id, const types::UtcTime& now) {
  auto data = DORVANT_TRY(sync::serialize_entity_by_id(db, "payments", payment_id));
  if (!data) return {};
  std::int64_t version = 0;
  if (const auto* v = data->find("version"); v && v->as_i64()) version = *v->as_i64();
  return repositories::order_sql::queue_tombstone(db, "payments", payment_id, version, database::datetime_to_text(now));
}

}  // namespace dorvant::usecases
