/*
 * Takes holds on contract quotas and money limits with single conditional UPDATEs, and rebuilds
 * those holds from the pours still open. Reservations go through `run`, whose row count tells
 * whether the condition held. The reconciling statements and the card check share one FROM/WHERE
 * fragment, `kOpenPours`, so they agree on which pours count. The live-row lookups share one
 * template, fed by small table descriptions. No state is kept here: everything lives in the
 * database behind the passed connection.
 */
#include "repositories/fuelling/fueling_hold_repository.hpp"

#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/decimal_sum.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::repositories {

template <class T>
using Result = types::Result<T>;

namespace {

using database::Value;

// Values travel as binds, matched to the `?` marks by position, so the vector must follow the
// order of the marks in the SQL text. The returned row count is what the reservations compare with
// 1.
Result<std::int64_t> run(const database::Conn& db, std::string sql, std::vector<Value> binds) {
  return from_db(database::execute(db, database::BuiltStatement{std::move(sql), std::move(binds)}));
}

// The live fuelling orders of open orders, joined from the pour to its order.
constexpr std::string_view kOpenPours =
    " FROM fueling_order fo JOIN order_items oi ON oi.id = fo.order_item_id JOIN orders o ON o.id = oi.order_id"
    " WHERE fo.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.deleted_at IS NULL AND o.d_move IS NULL";

// `Table` supplies the model, entity and columns, so the query is written once. A soft-deleted row
// gives the same `missing` error as an unknown id, while a database failure returns earlier
// through DORVANT_TRY with its own error.
template <class Table>
Result<typename Table::Model> find_live(const database::Conn& db, std::string_view id, std::string_view missing) {
  database::Select select(Table::table);
  select.where(database::eq(Table::ref(Table::Column::id), Value(id)));
  select.where(database::is_null(Table::ref(Table::Column::deleted_at)));
  auto row = DORVANT_TRY(from_db(entity::fetch_one<typename Table::Entity>(db, std::move(select))));
  if (!row) return std::unexpected(types::AppError::DBDataNotFound(std::string(missing)));
  return std::move(*row);
}

// Compile-time description of one table for `find_live`; it is never instantiated. A further table
// needs the same five names: Model, Entity, Column, table and ref.
struct ContractsTable {
  using Model = entity::contracts::Model;
  using Entity = entity::contracts::Entity;
  using Column = entity::contracts::Column;
  static constexpr const auto& table = entity::contracts::table;
  static auto ref(Column c) { return entity::contracts::ref(c); }
};
struct ContractProductsTable {
  using Model = entity::contract_products::Model;
  using Entity = entity::contract_products::Entity;
  using Column = entity::contract_products::Column;
  static constexpr const auto& table = entity::contract_products::table;
  static auto ref(Column c) { return entity::contract_products::ref(c); }
};
struct CardsTable {
  using Model = entity::cards::Model;
  using Entity = entity::cards::Entity;
  using Column = entity::cards::Column;
  static constexpr const auto& table = entity::cards::table;
  static auto ref(Column c) { return entity::cards::ref(c); }
};

}  // namespace

Result<entity::contracts::Model> find_live_contract(const database::Conn& db, std::string_view id) {
  return find_live<ContractsTable>(db, id, "contract_not_found");
}

Result<entity::contract_products::Model> find_live_contract_product(const database::Conn& db, std::string_view id) {
  return find_live<ContractProductsTable>(db, id, "contract_product_not_found");
}

Result<entity::cards::Model> find_live_card(const database::Conn& db, std::string_view id) {
  return find_live<CardsTable>(db, id, "card_not_found");
}

Result<bool> reserve_contract_product_quota(const database::Conn& db, std::string_view contract_product_id,
                                            const types::Decimal& quantity, const types::UtcTime& now) {
  const auto text = quantity.to_string();
  // The columns are decimals kept as REAL; the test reads them as the decimals they were written
  // from, so a hold that fits what the quota leaves exactly is taken (0.3 - 0.1 as doubles falls
  // short of 0.2).
  DORVANT_TRY(ensure_decimal_arithmetic(db));
  // The amount is bound twice, once for the increment and once for the test, and both read
  // `reserved` as it was before the update. With count 50 and reserved 30, a hold of 20 is taken,
  // while 20.5 matches no row.
  const auto changed =
      DORVANT_TRY(run(db,
                      "UPDATE contract_products SET reserved = reserved + ?, updated_at = ? WHERE id = ? AND "
                      "dorvant_decimal_cmp(count, dorvant_decimal_add(reserved, ?)) >= 0",
                      {Value(text), Value(database::datetime_to_text(now)), Value(contract_product_id), Value(text)}));
  // False is a normal outcome, not an error: it covers an unknown id as well as too little quota.
  return changed == 1;
}

Result<bool> reserve_contract_limit(const database::Conn& db, std::string_view contract_id,
                                    const types::Decimal& amount, const types::UtcTime& now) {
  const auto text = amount.to_string();
  // Exact, as the limit's deltas are: a hold that fits what is left to the cent is taken.
  DORVANT_TRY(ensure_decimal_arithmetic(db));
  // Spent and reserved money both count against the limit: with limit 100, spent 60 and reserved
  // 30, a hold of 10 passes and 10.01 does not. A contract without a limit matches no row, so
  // false does not by itself mean the limit is used up.
  const auto changed =
      DORVANT_TRY(run(db,
                      "UPDATE contracts SET limit_reserved = dorvant_decimal_add(limit_reserved, ?), updated_at = ? "
                      "WHERE id = ? AND limit_amount IS NOT NULL AND "
                      "dorvant_decimal_cmp(limit_amount, dorvant_decimal_add(limit_spent, limit_reserved, ?)) >= 0",
                      {Value(text), Value(database::datetime_to_text(now)), Value(contract_id), Value(text)}));
  return changed == 1;
}

Result<bool> card_held_by_other_order(const database::Conn& db, std::string_view card_id, std::string_view order_id) {
  // `kOpenPours` ends inside its WHERE clause, so further conditions are appended with AND.
  const database::BuiltStatement select{
      "SELECT COUNT(*)" + std::string(kOpenPours) + " AND fo.card_id = ? AND o.id <> ?",
      {Value(card_id), Value(order_id)}};
  return DORVANT_TRY(from_db(database::query_integer(db, select))) != 0;
}

// The `IS NOT NULL` in the subquery is essential: a single NULL card_id in the list would keep NOT
// IN from ever being true, and no card would be released.
Result<std::int64_t> release_stuck_pour_cards(const database::Conn& db, const types::UtcTime& now) {
  return run(db,
             "UPDATE cards SET state = 'Ready', updated_at = ? WHERE state = 'Pour' AND deleted_at IS NULL AND id NOT "
             "IN (SELECT fo.card_id" +
                 std::string(kOpenPours) + " AND fo.card_id IS NOT NULL)",
             {Value(database::datetime_to_text(now))});
}

// Overwrites `reserved` instead of adjusting it, so a hold whose pour is not yet stored would be
// lost. For a Volume product with open pours of 20 and 15.5 the result is 35.5; COALESCE gives 0
// when there are none. Live rows are written even if their sum was already right.
Result<std::int64_t> reconcile_contract_product_reserved(const database::Conn& db, const types::UtcTime& now) {
  return run(db,
             "UPDATE contract_products SET reserved = (SELECT COALESCE(SUM(CASE contract_products.limit_type WHEN "
             "'Volume' THEN CAST(fo.preset_volume AS REAL) ELSE CAST(fo.preset_amount AS REAL) END), 0)" +
                 std::string(kOpenPours) +
                 " AND fo.contract_product_id = contract_products.id), updated_at = ? WHERE deleted_at IS NULL",
             {Value(database::datetime_to_text(now))});
}

// Pours that name a contract product are left out because the quota reconciliation counts them.
// Contracts without a limit keep their stored value.
Result<std::int64_t> reconcile_contract_limit_reserved(const database::Conn& db, const types::UtcTime& now) {
  return run(db,
             "UPDATE contracts SET limit_reserved = CAST((SELECT COALESCE(SUM(CAST(fo.preset_amount AS REAL)), 0)" +
                 std::string(kOpenPours) +
                 " AND o.contract_id = contracts.id AND fo.contract_product_id IS NULL) AS TEXT), updated_at = ? "
                 "WHERE deleted_at IS NULL AND limit_amount IS NOT NULL",
             {Value(database::datetime_to_text(now))});
}

}  // namespace dorvant::repositories
