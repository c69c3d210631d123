#include "usecases/orders/order_sync.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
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

Result<void> queue_as_stored(SQLite::Database& db, std::string_view entity_type, std::string_view id) {
  auto data = DORVANT_TRY(sync::serialize_entity_by_id(db, entity_type, id));
  if (!data) return {};
  std::int64_t version = 0;
  if (const auto* v = data->find("version"); v && v->as_i64()) version = *v->as_i64();
  return sync::enqueue_sync_change(db, entity_type, id, sync::kUpsert, *data, version);
}

}  // namespace

Result<void> push_order(SQLite::Database& db, std::string_view order_id) {
  const auto order = DORVANT_TRY(ids_of(db, "SELECT id FROM orders WHERE id = ?", order_id));
  if (order.empty()) return {};
  DORVANT_TRY(queue_as_stored(db, "orders", order_id));
  for (const auto& id : DORVANT_TRY(ids_of(db, "SELECT id FROM order_items WHERE order_id = ?", order_id)))
    DORVANT_TRY(queue_as_stored(db, "order_items", id));
  for (const auto& id :
       DORVANT_TRY(ids_of(db,
                          "SELECT fueling_order.id FROM fueling_order INNER JOIN order_items ON "
                          "order_items.id = fueling_order.order_item_id WHERE order_items.order_id = ?",
                          order_id)))
    DORVANT_TRY(queue_as_stored(db, "fueling_orders", id));
  for (const auto& id : DORVANT_TRY(ids_of(db, "SELECT id FROM payments WHERE order_id = ?", order_id)))
    DORVANT_TRY(queue_as_stored(db, "payments", id));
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
