#include "repositories/fuelling/fueling_arming_repository.hpp"

#include <algorithm>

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
  // The pump's totaliser only grows, so the newest sale is the one armed at the highest reading
  // (a sale released unpoured and the next one may share it), whatever order the rows were
  // written in. Each such fuelling order must still be there and be done with.
  const database::BuiltStatement newest{
      "SELECT a.volume_total, f.id IS NOT NULL, CAST(ROUND(COALESCE(f.volume, 0) * 100) AS INTEGER), "
      "f.d_move IS NOT NULL OR f.deleted_at IS NOT NULL OR o.deleted_at IS NOT NULL, COALESCE(f.rowid, 0) "
      "FROM fueling_order_arming a LEFT JOIN fueling_order f ON f.id = a.fueling_order_id "
      "LEFT JOIN order_items i ON i.id = f.order_item_id LEFT JOIN orders o ON o.id = i.order_id "
      "WHERE a.nozzle_id = ?1 AND a.volume_total = "
      "(SELECT MAX(volume_total) FROM fueling_order_arming WHERE nozzle_id = ?1)",
      {database::Value(nozzle_id)}};
  std::optional<std::uint64_t> billed;
  std::int64_t last_row = 0;
  bool armed_there = false;
  auto rows = DORVANT_TRY(from_db(database::run(conn, newest)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    armed_there = true;
    const auto armed = sqlite3_column_int64(rows.stmt(), 0);
    const bool present = sqlite3_column_int(rows.stmt(), 1) != 0;
    const auto poured = sqlite3_column_int64(rows.stmt(), 2);
    const bool done = sqlite3_column_int(rows.stmt(), 3) != 0;
    if (!present || !done || armed < 0 || poured < 0) return std::optional<std::uint64_t>();
    const auto total = static_cast<std::uint64_t>(armed) + static_cast<std::uint64_t>(poured);
    billed = std::max(billed.value_or(0), total);
    last_row = std::max<std::int64_t>(last_row, sqlite3_column_int64(rows.stmt(), 4));
  }
  if (!armed_there) {
    // Never armed: the first reading the till kept, when no fuelling order came after it.
    const database::BuiltStatement first{
        "SELECT volume_total, fueling_rowid FROM nozzle_first_reading WHERE nozzle_id = ?",
        {database::Value(nozzle_id)}};
    auto kept = DORVANT_TRY(from_db(database::run(conn, first)));
    if (!DORVANT_TRY(from_db(kept.next()))) return billed;
    const auto reading = sqlite3_column_int64(kept.stmt(), 0);
    if (reading < 0) return billed;
    billed = static_cast<std::uint64_t>(reading);
    last_row = sqlite3_column_int64(kept.stmt(), 1);
  }
  if (!billed) return billed;
  // A fuelling order of the nozzle written after those and never armed: its pour is not counted.
  const database::BuiltStatement unarmed{
      "SELECT COUNT(*) FROM fueling_order g LEFT JOIN fueling_order_arming b ON b.fueling_order_id = g.id "
      "WHERE g.nozzle_id = ? AND g.rowid > ? AND b.fueling_order_id IS NULL",
      {database::Value(nozzle_id), database::Value(last_row)}};
  if (DORVANT_TRY(from_db(database::query_integer(conn, unarmed))) != 0) return std::optional<std::uint64_t>();
  return billed;
}

types::Result<bool> keep_nozzle_first_reading(const database::Conn& conn, std::string_view nozzle_id,
                                              std::uint64_t volume_total, const types::UtcTime& now) {
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO nozzle_first_reading (nozzle_id, volume_total, fueling_rowid, created_at) "
      "SELECT ?1, ?2, (SELECT COALESCE(MAX(rowid), 0) FROM fueling_order WHERE nozzle_id = ?1), ?3 "
      "WHERE NOT EXISTS (SELECT 1 FROM fueling_order_arming WHERE nozzle_id = ?1) "
      "AND NOT EXISTS (SELECT 1 FROM fueling_order WHERE nozzle_id = ?1 AND d_move IS NULL AND deleted_at IS NULL)",
      {database::Value(nozzle_id), database::Value(static_cast<std::int64_t>(volume_total)),
       database::Value(database::datetime_to_text(now))}};
  return DORVANT_TRY(from_db(database::execute(conn, insert))) > 0;
}

}  // namespace dorvant::repositories
