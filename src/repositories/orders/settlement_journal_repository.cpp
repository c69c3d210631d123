/*
 * Turns contract changes that could not be applied into rows of decimal text, and later turns such
 * a row back into a call on `HoldTargets`. Both insert paths build the row through
 * `new_journal_row`, `pending_journal_rows` finds it again by status, and `apply_journal_deltas`
 * parses it and picks the target by op. The deltas are added to what is stored, so applying a row
 * twice counts it twice: the caller must commit the apply and `mark_journal_done` together.
 */
#include "repositories/orders/settlement_journal_repository.hpp"
#include "shared/logging/console.hpp"

#include <cstdio>

#include "entity/cards.hpp"
#include "entity/contract_products.hpp"
#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "repositories/clients/client_errors.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/contracts/contract_repository.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/ids.hpp"

namespace dorvant::repositories {

namespace journal = entity::settlement_journal;
using database::Value;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The count of changed rows is dropped, so an id that names no row counts as success. The binds
// must stand in the order of the `?` marks in the text.
Result<void> run_update(const database::Conn& db, std::string sql, std::vector<Value> binds) {
  DORVANT_TRY(from_db(database::execute(db, database::BuiltStatement{std::move(sql), std::move(binds)})));
  return {};
}

// `which` is the column name and serves only the error text: "abc" in the first column gives
// "unreadable delta_a: abc".
Result<Decimal> journal_delta(std::string_view text, std::string_view which) {
  auto d = order_sql::parse_decimal_text(text);
  if (!d)
    return std::unexpected(types::AppError::Validation("unreadable " + std::string(which) + ": " + std::string(text)));
  return *d;
}

}  // namespace

// ---- Targets ----

Result<void> HoldTargets::apply_contract_limit_delta(const database::Conn& db, std::string_view contract_id,
                                                     const Decimal& spent, const Decimal& reserved,
                                                     const types::UtcTime& now) const {
  // The namespace qualifier is needed: without it the name finds this member first and the call
  // recurses without end.
  return repositories::apply_contract_limit_delta(db, contract_id, spent, reserved, now);
}

Result<void> HoldTargets::apply_contract_product_delta(const database::Conn& db, std::string_view contract_product_id,
                                                       const Decimal& count, const Decimal& reserved,
                                                       const types::UtcTime& now) const {
  return repositories::apply_contract_product_delta(db, contract_product_id, count, reserved, now);
}

Result<records::ContractLimitType> HoldTargets::contract_product_limit_type(
    const database::Conn& db, std::string_view contract_product_id) const {
  namespace cp = entity::contract_products;
  database::Select select(cp::table);
  select.where(database::eq(cp::ref(cp::Column::id), Value(contract_product_id)));
  // A soft-deleted contract product gives the same not-found error as an unknown id.
  select.where(database::is_null(cp::ref(cp::Column::deleted_at)));
  const auto row = DORVANT_TRY(from_db(entity::fetch_one<cp::Entity>(db, std::move(select))));
  if (!row) return std::unexpected(types::err_contract_product_not_found());
  // A limit type text that does not parse counts as Volume instead of failing the call.
  return types::parse_enum_text<records::ContractLimitType>(row->limit_type)
      .value_or(records::ContractLimitType::Volume);
}

Result<void> HoldTargets::set_card_state(const database::Conn& db, std::string_view card_id,
                                         records::CardState state) const {
  namespace cards = entity::cards;
  const std::vector<std::pair<std::size_t, Value>> sets{
      {static_cast<std::size_t>(cards::Column::state), Value(types::enum_name(state))}};
  const auto where = database::eq(cards::ref(cards::Column::id), Value(card_id));
  // The inner try catches a failure to build the statement, the outer one a failure to run it.
  const auto changed = DORVANT_TRY(
      from_db(database::execute(db, DORVANT_TRY(from_db(database::update_statement(cards::table, sets, where))))));
  // SQLite counts a matched row even when it already holds this state, so zero means that no card
  // has the id, and no read is needed beforehand.
  if (changed == 0) return std::unexpected(types::AppError::DBDataNotFound(error_codes::kCardNotFound));
  return {};
}

// Built on the first call and shared by all callers, which works because `HoldTargets` holds no
// data.
const HoldTargets& table_hold_targets() {
  static const HoldTargets targets;
  return targets;
}

// ---- Journal ----

JournalRow new_journal_row(std::string_view order_id, std::string_view op, std::string_view target_id,
                           const Decimal& delta_a, const Decimal& delta_b, std::string_view failure,
                           std::string_view now) {
  JournalRow row;
  row.id = types::uuid_v4();
  row.order_id = std::string(order_id);
  row.op = std::string(op);
  row.target_id = std::string(target_id);
  // Kept as decimal text, which `journal_delta` parses on replay, so no binary rounding comes
  // between.
  row.delta_a = delta_a.to_string();
  row.delta_b = delta_b.to_string();
  row.status = std::string(kJournalPending);
  // The settlement that has just failed is the first attempt, so one failed replay brings the
  // count to 2.
  row.attempts = 1;
  row.last_error = std::string(failure);
  row.created_at = std::string(now);
  row.updated_at = std::string(now);
  return row;
}

Result<void> insert_settlement_journal(const database::Conn& conn, std::string_view order_id, std::string_view op,
                                       std::string_view target_id, const Decimal& delta_a, const Decimal& delta_b,
                                       std::string_view failure, const types::UtcTime& now) {
  auto row = new_journal_row(order_id, op, target_id, delta_a, delta_b, failure, database::datetime_to_text(now));
  DORVANT_TRY(from_db(entity::insert(conn, journal::ActiveModel::from_model(std::move(row)))));
  return {};
}

void append_settlement_journal(const database::DataStore& store, std::string_view order_id, std::string_view op,
                               std::string_view target_id, const Decimal& delta_a, const Decimal& delta_b,
                               std::string_view failure, const types::UtcTime& now) {
  // The lambda gathers a failed acquire and a failed insert into one result, and gives the
  // connection back before anything is printed.
  auto written = [&]() -> Result<void> {
    auto lease = DORVANT_TRY(store.acquire());
    return insert_settlement_journal(database::Conn(lease.db()), order_id, op, target_id, delta_a, delta_b, failure,
                                     now);
  }();
  if (written) return;
  // The row was not written, so this line is the only trace this function leaves of the failed
  // settlement.
  const std::string line = "[settlement-journal] FAILED to journal " + std::string(op) + " delta for " +
                           std::string(target_id) + " (order " + std::string(order_id) +
                           "): " + types::fmt_app_error(written.error()) +
                           " \u2014 original error: " + std::string(failure);
  logging::print_out(line);
}

Result<std::vector<JournalRow>> pending_journal_rows(const database::Conn& conn) {
  database::Select select(journal::table);
  select.where(database::eq(journal::ref(journal::Column::status), Value(kJournalPending)));
  return from_db(entity::fetch_all<journal::Entity>(conn, select));
}

Result<void> apply_journal_deltas(const database::Conn& db, const HoldTargets& targets, const JournalRow& row,
                                  const types::UtcTime& now) {
  // Both texts are parsed before a target is called, so a bad `delta_b` cannot leave `delta_a`
  // applied. For a ContractAmount row with "100" and "-100", `limit_spent` rises by 100 and
  // `limit_reserved` falls by 100.
  const auto a = DORVANT_TRY(journal_delta(row.delta_a, "delta_a"));
  const auto b = DORVANT_TRY(journal_delta(row.delta_b, "delta_b"));
  if (row.op == kOpContractAmount) return targets.apply_contract_limit_delta(db, row.target_id, a, b, now);
  if (row.op == kOpCpQuota) return targets.apply_contract_product_delta(db, row.target_id, a, b, now);
  return std::unexpected(types::AppError::Validation("unknown settlement journal op: " + row.op));
}

Result<void> mark_journal_done(const database::Conn& db, std::string_view id, const types::UtcTime& now) {
  // The row stays in the table; the new status alone keeps `pending_journal_rows` from returning
  // it.
  return run_update(db, "UPDATE settlement_journal SET status = ?, last_error = NULL, updated_at = ? WHERE id = ?",
                    {Value(kJournalDone), Value(database::datetime_to_text(now)), Value(id)});
}

Result<void> mark_journal_failed(const database::Conn& db, std::string_view id, std::string_view error,
                                 const types::UtcTime& now) {
  // The status is left alone, so the next `pending_journal_rows` returns the row again, with no
  // upper bound on attempts here. Run this outside the transaction whose apply failed, or its
  // rollback takes the new count and error text with it.
  return run_update(
      db, "UPDATE settlement_journal SET attempts = attempts + 1, last_error = ?, updated_at = ? WHERE id = ?",
      {Value(error), Value(database::datetime_to_text(now)), Value(id)});
}

}  // namespace dorvant::repositories
