/*
 * Reads amounts as decimals and marks or announces removed rows for the order store. For an exact
 * total, a caller puts the text from exact_sum into a statement, query_sums runs it, and
 * read_exact_sum turns each integer of millionths back into a decimal; read_sum is for plain
 * columns that were not scaled this way. The two deletion helpers differ in effect: stamp_deleted
 * updates rows in place, while queue_tombstone leaves the row alone and only queues a changed copy
 * of it, so it has to run before the row is deleted.
 */
#include "repositories/orders/order_sql.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/queue.hpp"

namespace dorvant::repositories::order_sql {

std::optional<types::Decimal> parse_decimal_text(std::string_view text) {
  auto d = types::Decimal::parse(text);
  if (!d) return std::nullopt;
  return *d;
}

std::vector<database::Value> text_values(const std::vector<std::string>& ids) {
  std::vector<database::Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.emplace_back(id);
  return out;
}

std::vector<std::string> distinct_sorted(std::vector<std::string> texts) {
  // Sorting comes first because std::unique drops only neighbouring duplicates: b, a, b becomes a,
  // b, b and then a, b.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

types::Result<types::Decimal> read_sum(const database::Rows& rows, int column) {
  sqlite3_stmt* stmt = rows.stmt();
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return types::Decimal();
    case SQLITE_INTEGER:
      return types::Decimal(static_cast<long long>(sqlite3_column_int64(stmt, column)));
    default: {
      const double v = sqlite3_column_double(stmt, column);
      auto d = database::decimal_from_real(v);
      if (!d) return std::unexpected(database::to_app_error(database::conversion_error(v)));
      return *d;
    }
  }
}

std::string exact_sum(std::string_view column_sql) {
  // ROUND has to come before CAST, which truncates: a product stored just under 290000 would
  // otherwise count as 289999. The column text is pasted in as SQL, so it must be a column
  // expression, never a user's value.
  return "SUM(CAST(ROUND(" + std::string(column_sql) + " * 1000000) AS INTEGER))";
}

types::Result<types::Decimal> read_exact_sum(const database::Rows& rows, int column) {
  sqlite3_stmt* stmt = rows.stmt();
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return types::Decimal();
  const std::int64_t micros = sqlite3_column_int64(stmt, column);
  // The sign is removed in the coefficient type because negating the lowest 64-bit integer would
  // overflow. For example, -1500000 gives magnitude 1500000 with scale 6 and a minus sign, which
  // normalizes to -1.5.
  const auto magnitude =
      micros < 0 ? types::DecimalCoefficient(0) - types::DecimalCoefficient(micros) : types::DecimalCoefficient(micros);
  return types::Decimal::from_parts(magnitude, 6, micros < 0)->normalized();
}

types::Result<std::vector<types::Decimal>> query_sums(const database::Conn& conn,
                                                      const database::BuiltStatement& statement, int count) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<types::Decimal> out(static_cast<std::size_t>(count));
  if (!DORVANT_TRY(from_db(rows.next()))) return out;
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = DORVANT_TRY(read_exact_sum(rows, i));
  return out;
}

types::Result<void> stamp_deleted(const database::Conn& db, const database::TableInfo& table,
                                  const database::Condition& where, std::string_view now) {
  // Both lookups are dereferenced unchecked, so the table passed in must have these two columns.
  const std::vector<std::pair<std::size_t, database::Value>> sets{
      {*table.find("deleted_at"), database::Value(std::optional<std::string>(std::string(now)))},
      {*table.find("updated_at"), database::Value(now)},
  };
  DORVANT_TRY(from_db(database::execute(db, DORVANT_TRY(from_db(database::update_statement(table, sets, where))))));
  return {};
}

types::Result<void> queue_tombstone(SQLite::Database& tx, std::string_view entity_type, std::string_view id,
                                    std::int64_t stored_version, std::string_view now) {
  auto data = DORVANT_TRY(sync::serialize_entity_by_id(tx, entity_type, id));
  if (!data) return {};
  data->set("deleted_at", types::Json(now));
  data->set("updated_at", types::Json(now));
  // The version goes into the payload and into the queue call, and the two must agree: a stored
  // version of 4 is sent as 5 in both.
  data->set("version", types::Json(stored_version + 1));
  return sync::enqueue_sync_change(tx, entity_type, id, sync::kUpsert, *data, stored_version + 1);
}

}  // namespace dorvant::repositories::order_sql
