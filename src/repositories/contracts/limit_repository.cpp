/*
 * Reads and writes the limits set on a car, and adds up what the car has taken or holds in open
 * orders. Reads fetch rows first, then pass them through one helper that turns them into records
 * and attaches products. Both totals build one SQL text with its binds, append a product filter
 * when asked, and share the code that reads the result row. A save hands its form to the sync
 * layer on the caller's database handle, while removal is a plain delete.
 */
#include "repositories/contracts/limit_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <utility>

#include "entity/crud.hpp"
#include "database/statement_exec.hpp"
#include "repositories/contracts/contract_errors.hpp"
#include "repositories/db_result.hpp"
#include "repositories/catalogue/product_repository.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/record_enum.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::repositories {

namespace limits = entity::limits;
using database::Value;
using records::LimitEntity;

namespace {

database::Condition limit_id_is(std::string_view id) {
  return database::eq(limits::ref(limits::Column::id), Value(id));
}

// The records of the rows, each with the product its `product_id` names (deleted products too;
// none when the row is gone).
Result<std::vector<LimitEntity>> with_products(const database::Conn& conn, const std::vector<LimitRow>& rows) {
  // Keeps the order and number of the rows, which find_limit_by_id relies on when it takes the
  // front element. Each row with a product costs one more query, and one failed lookup fails the
  // whole list instead of returning part of it.
  std::vector<LimitEntity> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto limit = limit_from_model(row);
    if (row.product_id) {
      if (auto product = DORVANT_TRY(find_product_row(conn, *row.product_id, Liveness::Any))) {
        limit.product = product_from_model(std::move(*product), {}, {}, {}, std::nullopt, std::nullopt, {});
      }
    }
    out.push_back(std::move(limit));
  }
  return out;
}

// Takes a number only from an INTEGER or FLOAT cell. SQLite would itself convert text to a number,
// so the type check is what makes NULL, text and blob all read as 0.0; an integer 5 reads as 5.0.
double column_real(sqlite3_stmt* stmt, int i) {
  const int type = sqlite3_column_type(stmt, i);
  return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(stmt, i) : 0.0;
}

// The one row of a (volume, amount) aggregate.
Result<records::LimitConsumption> consumption_of(const database::Conn& conn,
                                                 const database::BuiltStatement& statement) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  records::LimitConsumption totals;
  // Columns are read by position, so both callers must select volume first and amount second. If
  // no row comes back, the totals keep their default values.
  if (DORVANT_TRY(from_db(rows.next()))) {
    totals.total_volume = column_real(rows.stmt(), 0);
    totals.total_amount = column_real(rows.stmt(), 1);
  }
  return totals;
}

}  // namespace

types::AppError err_limit_not_found() { return types::AppError::DBDataNotFound(error_codes::kLimitNotFound); }

types::Result<records::LimitPeriodType> parse_limit_period_type(std::string_view text) {
  if (auto period = types::parse_enum_text<records::LimitPeriodType>(text)) return *period;
  return std::unexpected(types::AppError::Database("Invalid LimitPeriodType: " + std::string(text)));
}

// The match is exact and case-sensitive: "limitsumm" falls through to Unlimited, and
// find_limits_in_force then drops that row.
records::LimitType parse_limit_type(std::string_view text) {
  if (text == "LimitVolume" || text == "LimitValue") return records::LimitType::LimitVolume;
  if (text == "LimitSumm") return records::LimitType::LimitSumm;
  return records::LimitType::Unlimited;
}

LimitEntity limit_from_model(const LimitRow& row) {
  LimitEntity l;
  l.id = row.id;
  l.limit_type = parse_limit_type(row.limit_type);
  l.period_type = parse_limit_period_type(row.period_type).value_or(records::LimitPeriodType::Total);
  l.d_begin = row.d_begin;
  l.d_end = row.d_end;
  l.include_holidays = row.include_holidays;
  l.limit_value = row.limit_value;
  l.comment = row.comment;
  return l;
}

Result<std::optional<LimitRow>> find_limit_row(const database::Conn& conn, std::string_view id) {
  return from_db(entity::find_by_key<limits::Entity>(conn, {Value(id)}));
}

Result<LimitEntity> find_limit_by_id(const database::Conn& conn, std::string_view id) {
  auto row = DORVANT_TRY(find_limit_row(conn, id));
  if (!row) return std::unexpected(err_limit_not_found());
  auto one = DORVANT_TRY(with_products(conn, {*row}));
  return std::move(one.front());
}

Result<std::vector<LimitEntity>> find_limits_for_car(const database::Conn& conn, std::string_view contract_car_id) {
  database::Select select(limits::table);
  select.where(database::eq(limits::ref(limits::Column::contract_car_id), Value(contract_car_id)));
  const auto rows = DORVANT_TRY(from_db(entity::fetch_all<limits::Entity>(conn, select)));
  return with_products(conn, rows);
}

Result<std::vector<LimitEntity>> find_limits_in_force(const database::Conn& conn, std::string_view contract_car_id,
                                                      const types::UtcTime& now) {
  database::Select select(limits::table);
  select.where(database::eq(limits::ref(limits::Column::contract_car_id), Value(contract_car_id)));
  select.where(database::is_null(limits::ref(limits::Column::deleted_at)));
  auto rows = DORVANT_TRY(from_db(entity::fetch_all<limits::Entity>(conn, select)));
  // Dates and type are tested here, before products are looked up, so dropped rows cost no product
  // query. Both ends count as in force: with `d_end` at 12:00:00, a `now` of 12:00:00 keeps the
  // limit and 12:00:01 drops it.
  std::erase_if(rows, [&](const LimitRow& row) {
    return row.d_begin > now || row.d_end < now || parse_limit_type(row.limit_type) == records::LimitType::Unlimited;
  });
  return with_products(conn, rows);
}

Result<records::LimitConsumption> limit_consumption_totals(const database::Conn& conn, std::string_view contract_car_id,
                                                           const std::optional<std::string>& product_id,
                                                           const types::UtcTime& begin, const types::UtcTime& end) {
  // SUM over no matching rows is NULL, which COALESCE turns into 0.0. The bounds go through
  // format_row_time because they are compared in SQL with the stored `d_move`, so both need the
  // same form. The text ends inside its WHERE clause, which lets the product filter be appended.
  database::BuiltStatement statement{
      "SELECT COALESCE(SUM(CAST(oi.count AS REAL)), 0.0) AS total_volume, "
      "COALESCE(SUM(CAST(oi.cost AS REAL)), 0.0) AS total_amount FROM order_items oi "
      "JOIN orders o ON oi.order_id = o.id WHERE o.contract_car_id = ? "
      "AND o.order_type IN ('Sale', 'SaleDispenser', 'ContractSaleDispenser') AND o.d_move IS NOT NULL "
      "AND o.deleted_at IS NULL AND o.d_move >= ? AND o.d_move <= ? AND oi.deleted_at IS NULL",
      {Value(contract_car_id), Value(types::format_row_time(begin)), Value(types::format_row_time(end))}};
  if (product_id) {
    // Placeholders are filled in order, so this condition has to come last, together with the
    // fourth bind.
    statement.sql += " AND oi.product_id = ?";
    statement.binds.emplace_back(std::string_view(*product_id));
  }
  return consumption_of(conn, statement);
}

Result<records::LimitConsumption> open_fuel_order_totals(const database::Conn& conn, std::string_view contract_car_id,
                                                         const std::optional<std::string>& product_id) {
  // With two arguments, SQLite's MAX picks the larger value within one row instead of aggregating.
  // An open pour with preset 40 and 12.5 delivered adds 40, one that has reached 41 adds 41, and a
  // completed pour adds its line's count, say 38. The test `o.d_move IS NULL` is the opposite of
  // the one in limit_consumption_totals, so at a given moment an order falls under one total or
  // the other.
  database::BuiltStatement statement{
      "SELECT COALESCE(SUM(CASE WHEN f.d_move IS NULL THEN MAX(CAST(f.preset_volume AS REAL), "
      "CAST(f.volume AS REAL)) ELSE CAST(oi.count AS REAL) END), 0.0) AS total_volume, "
      "COALESCE(SUM(CASE WHEN f.d_move IS NULL THEN MAX(CAST(f.preset_amount AS REAL), CAST(f.amount AS REAL)) "
      "ELSE CAST(oi.cost AS REAL) END), 0.0) AS total_amount FROM fueling_order f "
      "JOIN order_items oi ON oi.id = f.order_item_id JOIN orders o ON oi.order_id = o.id "
      "WHERE o.contract_car_id = ? AND o.order_type IN ('Sale', 'SaleDispenser', 'ContractSaleDispenser') "
      "AND o.d_move IS NULL AND o.deleted_at IS NULL AND oi.deleted_at IS NULL AND f.deleted_at IS NULL",
      {Value(contract_car_id)}};
  if (product_id) {
    statement.sql += " AND oi.product_id = ?";
    statement.binds.emplace_back(std::string_view(*product_id));
  }
  return consumption_of(conn, statement);
}

Result<LimitRow> save_limit(SQLite::Database& tx, const records::LimitDTO& dto, const sync::ChangeStamp& stamp) {
  const bool is_new = !dto.id.has_value();
  const std::string id = is_new ? types::uuid_v4() : *dto.id;
  // Soft-deleted rows pass this check too, since find_limit_row does not filter them. The lookup
  // runs on `tx`, so it also sees rows written earlier in the same transaction.
  if (!is_new && !DORVANT_TRY(find_limit_row(database::Conn(tx), id))) {
    return std::unexpected(database::to_app_error(
        database::DbError{database::DbErrorKind::Custom, "RecordNotUpdated Error: no limit has this id"}));
  }
  using C = limits::Column;
  limits::ActiveModel form;
  form.put<C::id>(id);
  if (is_new) form.put<C::card_id>(std::string());
  form.put<C::contract_car_id>(std::optional<std::string>(dto.contract_car_id));
  form.put<C::limit_type>(std::string(types::enum_name(dto.limit_type)));
  form.put<C::period_type>(std::string(types::enum_name(dto.period_type)));
  form.put<C::product_id>(dto.product_id);
  form.put<C::d_begin>(dto.d_begin);
  form.put<C::d_end>(dto.d_end);
  form.put<C::include_holidays>(dto.include_holidays);
  form.put<C::limit_value>(dto.limit_value);
  form.put<C::discount_id>(dto.discount_id);
  form.put<C::comment>(dto.comment);
  auto owner = stamp;
  if (!dto.device_id.empty()) owner.device_id = dto.device_id;
  return sync::save_and_queue_change(tx, "limits", std::move(form), owner, sync::kSave);
}

Result<std::int64_t> delete_limit(const database::Conn& conn, std::string_view id) {
  auto remove = database::delete_statement(limits::table, limit_id_is(id));
  // Building the statement can fail before anything runs, so that error is converted separately
  // from the one execute may return.
  if (!remove) return std::unexpected(database::to_app_error(remove.error()));
  return from_db(database::execute(conn, *remove));
}

}  // namespace dorvant::repositories
