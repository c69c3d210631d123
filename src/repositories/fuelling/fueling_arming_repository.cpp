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

}  // namespace dorvant::repositories
