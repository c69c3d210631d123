/*
 * Works in two passes on the caller's transaction: the ids of the linked dispensers are read into
 * memory, then each row is cleared, stamped and queued in turn.
 */
#include "repositories/ev/charge_point_link_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/statement.hpp"
#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

types::Result<std::int64_t> unlink_charge_point(SQLite::Database& tx, std::string_view charge_point_id,
                                                std::string_view now) {
  const database::Conn conn(tx);
  // Filled before the first update, with the SELECT closed at the end of the inner scope, because
  // the updates change the very column it filters on.
  std::vector<std::string> ids;
  {
    const database::BuiltStatement linked{"SELECT \"id\" FROM \"dispensers\" WHERE \"csms_charge_point_id\" = ?",
                                          {database::Value(charge_point_id)}};
    auto rows = DORVANT_TRY(from_db(database::run(conn, linked)));
    while (DORVANT_TRY(from_db(rows.next()))) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
      ids.emplace_back(text ? text : "");
    }
  }
  std::int64_t unlinked = 0;
  for (const auto& id : ids) {
    const database::BuiltStatement unlink{"UPDATE \"dispensers\" SET \"csms_charge_point_id\" = NULL WHERE \"id\" = ?",
                                          {database::Value(id)}};
    DORVANT_TRY(from_db(database::execute(conn, unlink)));
    // A row counts only when touch_and_queue_row returns true; an error leaves the function at
    // once, with the earlier rows already changed inside the transaction.
    if (DORVANT_TRY(sync::touch_and_queue_row(tx, "dispensers", id, now))) ++unlinked;
  }
  return unlinked;
}

}  // namespace dorvant::repositories
