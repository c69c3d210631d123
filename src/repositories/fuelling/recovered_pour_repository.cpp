/*
 * Keeps a set of order ids in `recovered_pour_orders`: one function adds an id, the other tests
 * for it. Both use the caller's connection and so join a transaction open on it.
 */
#include "repositories/fuelling/recovered_pour_repository.hpp"

#include "repositories/db_result.hpp"
#include "database/statement_value.hpp"

namespace dorvant::repositories {

types::Result<void> mark_recovered_pour_order(const database::Conn& conn, std::string_view order_id,
                                              const types::UtcTime& now) {
  // IGNORE leaves an existing row alone, so the first `created_at` stays.
  const database::BuiltStatement insert{
      "INSERT OR IGNORE INTO recovered_pour_orders (order_id, created_at) VALUES (?, ?)",
      {database::Value(order_id), database::Value(database::datetime_to_text(now))}};
  DORVANT_TRY(from_db(database::execute(conn, insert)));
  return {};
}

types::Result<bool> is_recovered_pour_order(const database::Conn& conn, std::string_view order_id) {
  const database::BuiltStatement select{"SELECT 1 FROM recovered_pour_orders WHERE order_id = ?",
                                        {database::Value(order_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  // An order without a mark is a plain false; errors are left for failed queries.
  return DORVANT_TRY(from_db(rows.next()));
}

}  // namespace dorvant::repositories
