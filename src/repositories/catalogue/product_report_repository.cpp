/*
 * Reports on products from their order lines: the lines of one product in a period, the stock
 * movement of products over a period, and the latest income price of each product. The queries
 * share one rule for what counts: the line and its order are not deleted and the order has a
 * `d_move`; its date is `d_received` where set, else `d_move`. For the movement report,
 * `grouped_totals` runs once for the time before the period and once for the period, and the two
 * are joined in memory by product id. `ensure_decimal_sum` has to run on the connection before
 * them, as their SQL calls `dorvant_decimal_sum`.
 */
#include "repositories/catalogue/product_report_repository.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "entity/crud.hpp"
#include "entity/groups.hpp"
#include "entity/products.hpp"
#include "entity/units.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/decimal_sum.hpp"
#include "repositories/catalogue/product_relations.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

namespace {

using database::Value;
using types::Decimal;

// An order moved on the 5th but received on the 3rd counts on the 3rd; without `d_received` it
// counts on the 5th. The opening and the period sums have to use the same expression, or an order
// could fall into both or neither.
constexpr std::string_view kProductReportEffectiveDate = "COALESCE(\"orders\".\"d_received\", \"orders\".\"d_move\")";

// A column missing from the result reads as empty, just like a NULL; a value that cannot be
// decoded is still an error.
template <class T>
types::Result<std::optional<T>> read_optional(const database::Rows& rows, std::string_view column) {
  const int at = rows.column_index(column);
  if (at < 0) return std::optional<T>();
  return from_db(database::FieldReader<std::optional<T>>::read(rows.stmt(), at, column));
}

// Here a missing column is an error, so a mistyped alias in the SQL shows up instead of turning
// into a default value.
template <class T>
types::Result<T> read_required(const database::Rows& rows, std::string_view column) {
  const int at = rows.column_index(column);
  if (at < 0) return std::unexpected(database::to_app_error(database::missing_column_error(column)));
  return from_db(database::FieldReader<T>::read(rows.stmt(), at, column));
}

// A decimal result column that may hold the exact sum's text, a REAL or NULL.
types::Result<Decimal> read_sum(const database::Rows& rows, std::string_view column) {
  const int at = rows.column_index(column);
  if (at < 0) return Decimal();
  auto text = DORVANT_TRY(from_db(database::FieldReader<std::optional<std::string>>::read(rows.stmt(), at, column)));
  if (!text) return Decimal();
  // Read as text and parsed, so an exact sum does not pass through a floating-point number on its
  // way. A missing column or a NULL counts as zero above, but text that does not parse fails the
  // report.
  auto parsed = Decimal::parse(*text);
  if (!parsed) return std::unexpected(database::to_app_error(database::decode_error(column, "not a decimal")));
  return *parsed;
}

// One group of the result: a product with both sales and income in the period gives two of these.
struct Totals {
  std::string product_id;
  std::string order_type;
  Decimal count, sum, discount;
};

// Sums per product and order type over the moved, live lines that `period` selects.
types::Result<std::vector<Totals>> grouped_totals(const database::Conn& conn, const std::string& period,
                                                  std::vector<Value> binds, const std::optional<std::string>& product) {
  // `period` goes into the SQL as it stands, so it is to be built from constant text, with one `?`
  // for each value in `binds`. The sums are cast to text for `read_sum`.
  std::string sql =
      "SELECT \"order_items\".\"product_id\" AS \"product_id\", \"orders\".\"order_type\" AS \"order_type\", "
      "CAST(dorvant_decimal_sum(\"order_items\".\"count\") AS TEXT) AS \"total_count\", "
      "CAST(dorvant_decimal_sum(\"order_items\".\"cost\") AS TEXT) AS \"total_sum\", "
      "CAST(dorvant_decimal_sum(\"order_items\".\"discount\") AS TEXT) AS \"total_discount\" FROM \"order_items\" "
      "INNER JOIN \"orders\" ON \"order_items\".\"order_id\" = \"orders\".\"id\" WHERE " +
      period +
      " AND \"orders\".\"d_move\" IS NOT NULL AND \"orders\".\"deleted_at\" IS NULL AND "
      "\"order_items\".\"deleted_at\" IS NULL";
  // The product's `?` follows those of `period` in the text, so its value has to be appended after
  // theirs.
  if (product) {
    sql += " AND \"order_items\".\"product_id\" = ?";
    binds.emplace_back(std::string_view(*product));
  }
  sql += " GROUP BY \"order_items\".\"product_id\", \"orders\".\"order_type\"";
  // The statement outlives its rows: the bound texts are read while stepping.
  const database::BuiltStatement statement{std::move(sql), std::move(binds)};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<Totals> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    Totals t;
    t.product_id = DORVANT_TRY(read_required<std::string>(rows, "product_id"));
    t.order_type = DORVANT_TRY(read_required<std::string>(rows, "order_type"));
    t.count = DORVANT_TRY(read_sum(rows, "total_count"));
    t.sum = DORVANT_TRY(read_sum(rows, "total_sum"));
    t.discount = DORVANT_TRY(read_sum(rows, "total_discount"));
    out.push_back(std::move(t));
  }
  return out;
}

using Row = records::ProductMovementRow;
// Names the row members that an order type adds to, as member pointers, so one loop can serve
// every type. `discount` stays null for types whose discounts are not collected.
struct PeriodColumns {
  std::string_view order_type;
  Decimal Row::*qty;
  Decimal Row::*sum;
  Decimal Row::*discount = nullptr;
};
// Three order types share the sale columns and add up there: a Sale of 2 and a SaleDispenser of 30
// give a `saleQty` of 32. Each type is listed once; a second entry would count its totals twice.
constexpr PeriodColumns kPeriodColumns[] = {
    {"Sale", &Row::saleQty, &Row::saleSum, &Row::saleDiscount},
    {"SaleDispenser", &Row::saleQty, &Row::saleSum, &Row::saleDiscount},
    // A contract's pour leaves the tank like any other: it is a sale of the period, so the
    // closing balance and the next period's opening (which already lowered it) agree. Leaving it
    // out would overstate every closing stock by the contract pours of the period.
    {"ContractSaleDispenser", &Row::saleQty, &Row::saleSum, &Row::saleDiscount},
    {"Income", &Row::incomeQty, &Row::incomeSum},
    {"Returns", &Row::returnsQty, &Row::returnsSum},
    {"Outcome", &Row::outcomeQty, &Row::outcomeSum},
    {"WriteOff", &Row::writeoffQty, &Row::writeoffSum},
};

std::vector<Value> bound(const std::vector<std::string>& ids) {
  std::vector<Value> out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.emplace_back(std::string_view(id));
  return out;
}

}  // namespace

types::Result<std::vector<records::ProductHistoryRow>> find_product_history(const database::Conn& conn,
                                                                            const records::ProductHistoryFilter& f) {
  // BETWEEN takes in both ends of the period. The left join keeps orders without a client, whose
  // `clientName` is then empty, while the inner join drops lines without an order.
  const std::string sql =
      "SELECT \"orders\".\"id\" AS \"order_id\", \"orders\".\"order_type\" AS \"order_type\", " +
      std::string(kProductReportEffectiveDate) +
      " AS \"d_move\", \"order_items\".\"count\" AS \"quantity\", \"order_items\".\"price\" AS \"price\", "
      "\"order_items\".\"cost\" AS \"cost\", \"order_items\".\"discount\" AS \"discount\", \"clients\".\"name\" AS "
      "\"client_name\", \"orders\".\"comment\" AS \"comment\" FROM \"order_items\" INNER JOIN \"orders\" ON "
      "\"order_items\".\"order_id\" = \"orders\".\"id\" LEFT JOIN \"clients\" ON \"orders\".\"client_id\" = "
      "\"clients\".\"id\" WHERE \"order_items\".\"product_id\" = ? AND " +
      std::string(kProductReportEffectiveDate) +
      " BETWEEN ? AND ? AND \"orders\".\"d_move\" IS NOT NULL AND \"orders\".\"deleted_at\" IS NULL AND "
      "\"order_items\".\"deleted_at\" IS NULL ORDER BY " +
      std::string(kProductReportEffectiveDate) + " ASC";
  // The values stand in the order of the `?` marks: product, start, end. The named statement also
  // has to live as long as `rows`, which steps it.
  const database::BuiltStatement statement{sql, {Value(f.productId), time_bound(f.dateFrom), time_bound(f.dateTo)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<records::ProductHistoryRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    records::ProductHistoryRow r;
    r.orderId = DORVANT_TRY(read_required<std::string>(rows, "order_id"));
    r.orderType = DORVANT_TRY(read_required<std::string>(rows, "order_type"));
    // Holds the date the order counts on, since the query gives the COALESCE the alias `d_move`:
    // for an order with a `d_received`, that is the date shown here.
    r.dMove = DORVANT_TRY(read_optional<std::string>(rows, "d_move")).value_or("");
    // A NULL amount reads as zero in this and the next three fields, so one incomplete line does
    // not fail the whole history.
    r.quantity = DORVANT_TRY(read_optional<Decimal>(rows, "quantity")).value_or(Decimal());
    r.price = DORVANT_TRY(read_optional<Decimal>(rows, "price")).value_or(Decimal());
    r.cost = DORVANT_TRY(read_optional<Decimal>(rows, "cost")).value_or(Decimal());
    r.discount = DORVANT_TRY(read_optional<Decimal>(rows, "discount")).value_or(Decimal());
    r.clientName = DORVANT_TRY(read_optional<std::string>(rows, "client_name"));
    r.comment = DORVANT_TRY(read_optional<std::string>(rows, "comment"));
    out.push_back(std::move(r));
  }
  return out;
}

types::Result<records::ProductMovementReport> product_movement_report(const database::Conn& conn,
                                                                      const records::ProductMovementFilter& f) {
  namespace products = entity::products;
  records::ProductMovementReport report;
  report.dateFrom = f.dateFrom;
  report.dateTo = f.dateTo;

  // This selection decides which products the report lists. Totals are also summed for deleted
  // products, but they find no row below and drop out.
  database::Select select(products::table);
  select.where(database::is_null(products::ref(products::Column::deleted_at)));
  if (f.productId) select.where(database::eq(products::ref(products::Column::id), Value(*f.productId)));
  auto found = DORVANT_TRY(from_db(entity::fetch_all<products::Entity>(conn, select)));
  // Without a product the report goes back with its dates and no items, before any totals are
  // summed.
  if (found.empty()) return report;

  std::vector<std::string> group_ids, unit_ids;
  for (const auto& p : found) {
    group_ids.push_back(p.group_id);
    unit_ids.push_back(p.unit_id);
  }
  std::unordered_map<std::string, std::string> group_names, unit_names;
  // The ids repeat, as many products share a group; `id_chunks` reduces them to one look-up each.
  // Deleted groups are not filtered out, so a live product still shows the name of its deleted
  // group. Units are handled alike.
  for (const auto& chunk : id_chunks(group_ids)) {
    database::Select g(entity::groups::table);
    g.where(database::is_in(entity::groups::ref(entity::groups::Column::id), bound(chunk)));
    for (auto& row : DORVANT_TRY(from_db(entity::fetch_all<entity::groups::Entity>(conn, g))))
      group_names.insert_or_assign(row.id, row.name);
  }
  for (const auto& chunk : id_chunks(unit_ids)) {
    database::Select u(entity::units::table);
    u.where(database::is_in(entity::units::ref(entity::units::Column::id), bound(chunk)));
    for (auto& row : DORVANT_TRY(from_db(entity::fetch_all<entity::units::Entity>(conn, u))))
      unit_names.insert_or_assign(row.id, row.name);
  }

  DORVANT_TRY(ensure_decimal_sum(conn));
  // The opening stops short of `dateFrom` and the period includes it, so an order dated exactly at
  // the start counts in the period and not in both.
  const auto opening = DORVANT_TRY(
      grouped_totals(conn, std::string(kProductReportEffectiveDate) + " < ?", {time_bound(f.dateFrom)}, f.productId));
  const auto moved = DORVANT_TRY(grouped_totals(conn, std::string(kProductReportEffectiveDate) + " BETWEEN ? AND ?",
                                                {time_bound(f.dateFrom), time_bound(f.dateTo)}, f.productId));

  std::unordered_map<std::string, records::ProductMovementRow> rows;
  for (const auto& t : opening) {
    // The first total of a product creates its row with zero amounts, and later ones add to it.
    auto& r = rows[t.product_id];
    const bool adds = t.order_type == "Income" || t.order_type == "Returns";
    // Income and returns bring stock in: before the period, an income of 100, returns of 5 and a
    // sale of 30 open it at 75.
    r.startBalance = adds ? r.startBalance + t.count : r.startBalance - t.count;
  }
  for (const auto& t : moved) {
    auto& r = rows[t.product_id];
    // Exact, case-sensitive order types; any other moves no column. Discounts are collected for
    // sales only.
    for (const auto& c : kPeriodColumns) {
      if (t.order_type != c.order_type) continue;
      // Adds rather than assigns, as several order types may share a column. `r.*c.qty` means
      // `r.*(c.qty)`: the table entry gives the member and `r` the row it is taken from.
      r.*c.qty = r.*c.qty + t.count;
      r.*c.sum = r.*c.sum + t.sum;
      if (c.discount) r.*c.discount = r.*c.discount + t.discount;
    }
  }

  report.items.reserve(found.size());
  for (auto& p : found) {
    records::ProductMovementRow r;
    // A product without any movement keeps the fresh row with zero amounts, so it is still listed.
    if (auto it = rows.find(p.id); it != rows.end()) r = it->second;
    r.productId = p.id;
    r.productName = std::move(p.name);
    // An empty short name leaves the field unset instead of storing an empty text.
    if (!p.short_name.empty()) r.productShortName = std::move(p.short_name);
    if (auto u = unit_names.find(p.unit_id); u != unit_names.end()) r.unitName = u->second;
    r.groupId = p.group_id;
    if (auto g = group_names.find(p.group_id); g != group_names.end()) r.groupName = g->second;
    // From an opening of 70, an income of 50, sales of 40 and a write-off of 5 give a closing
    // balance of 75 and a `diff` of 5. The opening plays no part in `diff`, which is the net
    // movement of the period.
    r.endBalance = r.startBalance + r.incomeQty + r.returnsQty - r.saleQty - r.outcomeQty - r.writeoffQty;
    r.diff = r.endBalance - r.startBalance;
    report.items.push_back(std::move(r));
  }
  // Names are compared byte by byte, so "Z" comes before "a". Being stable, the sort leaves
  // products of the same name in the order they were fetched.
  std::ranges::stable_sort(report.items, {}, &records::ProductMovementRow::productName);
  return report;
}

types::Result<std::map<std::string, Decimal>> find_last_income_prices(const database::Conn& conn) {
  // Numbers the income lines of each product from the latest back and keeps number 1. Lines of the
  // same date are ranked by `d_move`, then by their creation time, and last by id, so the choice
  // does not hang on the order in which rows are read.
  const std::string sql =
      "SELECT product_id, price FROM (SELECT oi.product_id AS product_id, oi.price AS price, ROW_NUMBER() OVER "
      "(PARTITION BY oi.product_id ORDER BY COALESCE(o.d_received, o.d_move) DESC, o.d_move DESC, oi.created_at "
      "DESC, oi.id DESC) AS rn FROM order_items oi INNER JOIN orders o ON o.id = oi.order_id WHERE o.order_type = "
      "'Income' AND o.d_move IS NOT NULL AND o.deleted_at IS NULL AND oi.deleted_at IS NULL) WHERE rn = 1";
  const database::BuiltStatement statement{sql, {}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  // Products without a counted income line have no entry, which differs from a price of zero. The
  // products table is not consulted, so ids of deleted products may appear too.
  std::map<std::string, Decimal> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto id = DORVANT_TRY(read_required<std::string>(rows, "product_id"));
    out.insert_or_assign(std::move(id), DORVANT_TRY(read_required<Decimal>(rows, "price")));
  }
  return out;
}

}  // namespace dorvant::repositories
