#include "repositories/fuelling/fueling_arming_repository.hpp"

#include <sqlite3.h>

#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::repositories {

types::Result<void> insert_fueling_arming(const database::Conn& conn, std::string_view fueling_order_id,
                                          std::string_view nozzle_id, std::uint64_t volume_total,
                                          const types::UtcTime& now) {
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO fueling_order_arming (fueling_order_id, nozzle_id, volume_total, created_at) "
      "VALUES (?, ?, ?, ?)",
      {database::Value(fueling_order_id), database::Value(nozzle_id),
       database::Value(static_cast<std::int64_t>(volume_total)), database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return {};
}

types::Result<std::optional<std::uint64_t>> find_fueling_arming(const database::Conn& conn,
                                                                std::string_view fueling_order_id) {
  const database::BuiltStatement select{"SELECT volume_total FROM fueling_order_arming WHERE fueling_order_id = ?",
                                        {database::Value(fueling_order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(sqlite3_column_int64(rows.stmt(), 0)));
}

types::Result<std::optional<std::uint64_t>> find_nozzle_billed_total(const database::Conn& conn,
                                                                     std::string_view nozzle_id) {
  // The newest arming by insertion; its fuelling order must still be there, be done with, and
  // be the nozzle's newest fuelling order without an arming of its own after it.
  const database::BuiltStatement select{
      "SELECT a.volume_total, CAST(ROUND(f.volume * 100) AS INTEGER), "
      "f.d_move IS NOT NULL OR f.deleted_at IS NOT NULL OR o.deleted_at IS NOT NULL, "
      "EXISTS (SELECT 1 FROM fueling_order g LEFT JOIN fueling_order_arming b ON b.fueling_order_id = g.id "
      "WHERE g.nozzle_id = a.nozzle_id AND b.fueling_order_id IS NULL AND g.rowid > f.rowid) "
      "FROM fueling_order_arming a JOIN fueling_order f ON f.id = a.fueling_order_id "
      "LEFT JOIN order_items i ON i.id = f.order_item_id LEFT JOIN orders o ON o.id = i.order_id "
      "WHERE a.rowid = (SELECT MAX(rowid) FROM fueling_order_arming WHERE nozzle_id = ?)",
      {database::Value(nozzle_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  if (!DORVANT_TRY(from_db(rows.next()))) return std::optional<std::uint64_t>();
  const auto armed = sqlite3_column_int64(rows.stmt(), 0);
  const auto poured = sqlite3_column_int64(rows.stmt(), 1);
  const bool done = sqlite3_column_int(rows.stmt(), 2) != 0;
  const bool unarmed_after = sqlite3_column_int(rows.stmt(), 3) != 0;
  if (!done || unarmed_after || armed < 0 || poured < 0) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(armed) + static_cast<std::uint64_t>(poured));
}

}  // namespace dorvant::repositories
