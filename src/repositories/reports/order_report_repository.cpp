#include "repositories/reports/order_report_repository.hpp"

#include <sqlite3.h>

#include <array>
#include <unordered_map>

#include "entity/crud.hpp"
#include "entity/fueling_order.hpp"
#include "entity/orders.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/order_sql.hpp"

namespace dorvant::repositories {

using database::Value;
using records::OrderType;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// The line total of the totals statements: exact sums of cost, tax and discount.
std::string line_totals() {
  return order_sql::exact_sum("\"order_items\".\"cost\"") + " AS \"total_sum\", " +
         order_sql::exact_sum("\"order_items\".\"tax\"") + " AS \"total_tax\", " +
         order_sql::exact_sum("\"order_items\".\"discount\"") + " AS \"total_discount\"";
}

struct Triple {
  Decimal sum, tax, discount;
};

void add_to(Decimal& sum, Decimal& tax, Decimal& discount, const Triple& t) {
  sum += t.sum;
  tax += t.tax;
  discount += t.discount;
}
void set_to(Decimal& sum, Decimal& tax, Decimal& discount, const Triple& t) {
  sum = t.sum;
  tax = t.tax;
  discount = t.discount;
}

void append(SqlPiece& where, const SqlPiece& piece) {
  if (!where.sql.empty()) where.sql += " AND ";
  where.sql += piece.sql;
  where.binds.insert(where.binds.end(), piece.binds.begin(), piece.binds.end());
}

std::string where_clause(const SqlPiece& where) { return where.sql.empty() ? std::string() : " WHERE " + where.sql; }

std::string direction(records::SortOrder order) { return order == records::SortOrder::Desc ? " DESC" : " ASC"; }

std::string quoted_column(std::string_view table, std::string_view column) {
  return database::quote_identifier(table) + "." + database::quote_identifier(column);
}

std::string order_sort_term(records::OrderColumn column) {
  if (column == records::OrderColumn::DMove) return effective_move_date_sql();
  return quoted_column("orders", records::column_name(column));
}

// Runs a grouped totals statement: each row's `keys` leading texts, then its three sums.
template <std::size_t Keys, class Each>
Result<void> for_each_total(const database::Conn& conn, const database::BuiltStatement& statement, Each each) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    std::array<std::string, Keys> keys;
    for (std::size_t i = 0; i < Keys; ++i) {
      const auto* text = sqlite3_column_text(rows.stmt(), static_cast<int>(i));
      if (text) keys[i] = reinterpret_cast<const char*>(text);
    }
    Triple t;
    t.sum = DORVANT_TRY(order_sql::read_exact_sum(rows, static_cast<int>(Keys)));
    t.tax = DORVANT_TRY(order_sql::read_exact_sum(rows, static_cast<int>(Keys) + 1));
    t.discount = DORVANT_TRY(order_sql::read_exact_sum(rows, static_cast<int>(Keys) + 2));
    each(keys, t);
  }
  return {};
}

// The totals statement over live lines of live orders: its further join and own condition, then
// the filter.
database::BuiltStatement totals_statement(std::string_view select, std::string_view join, const SqlPiece& own,
                                          const records::OrderFilter& filter, bool plain_move_date,
                                          std::string_view group_by) {
  std::string joins(join);
  SqlPiece where;
  append(where, own);
  append(where, {"\"order_items\".\"deleted_at\" IS NULL", {}});
  apply_order_query_filter(filter, plain_move_date, joins, where);
  std::string sql = "SELECT " + std::string(select) +
                    " FROM \"order_items\" INNER JOIN \"orders\" ON \"orders\".\"id\" = \"order_items\".\"order_id\"" +
                    joins + where_clause(where);
  if (!group_by.empty()) {
    sql += " GROUP BY " + std::string(group_by);
  } else {
    sql += " LIMIT 1";
  }
  return {std::move(sql), std::move(where.binds)};
}

Result<Triple> single_total(const database::Conn& conn, const database::BuiltStatement& statement) {
  const auto sums = DORVANT_TRY(order_sql::query_sums(conn, statement, 3));
  return Triple{sums[0], sums[1], sums[2]};
}

SqlPiece type_is(OrderType type) { return {"\"orders\".\"order_type\" = ?", {Value(types::enum_name(type))}}; }

bool is_fuel(std::string_view product_type) { return product_type == "FuelLiquid" || product_type == "FuelGaseous"; }

// The six totals statements, in order: income on d_move itself; by order type (no dispenser
// sales); income and outcome by product type; dispenser fuel lines; dispenser lines without a
// fuelling order; contract dispenser fuel lines.
std::vector<database::BuiltStatement> totals_statements(const records::OrderFilter& filter) {
  const std::string fuel_join =
      " INNER JOIN \"fueling_order\" ON \"fueling_order\".\"order_item_id\" = \"order_items\".\"id\"";
  const SqlPiece not_dispenser{
      "\"orders\".\"order_type\" NOT IN (?, ?)",
      {Value(types::enum_name(OrderType::SaleDispenser)), Value(types::enum_name(OrderType::ContractSaleDispenser))}};
  const SqlPiece income_or_outcome{
      "\"orders\".\"order_type\" IN (?, ?)",
      {Value(types::enum_name(OrderType::Income)), Value(types::enum_name(OrderType::Outcome))}};
  SqlPiece without_fueling = type_is(OrderType::SaleDispenser);
  without_fueling.sql += " AND \"fueling_order\".\"id\" IS NULL";
  std::vector<database::BuiltStatement> out;
  out.push_back(totals_statement(line_totals(), "", type_is(OrderType::Income), filter, true, ""));
  out.push_back(totals_statement("\"orders\".\"order_type\", " + line_totals(), "", not_dispenser, filter, false,
                                 "\"orders\".\"order_type\""));
  out.push_back(totals_statement("\"orders\".\"order_type\", \"products\".\"product_type\", " + line_totals(),
                                 " INNER JOIN \"products\" ON \"products\".\"id\" = \"order_items\".\"product_id\"",
                                 income_or_outcome, filter, false,
                                 "\"orders\".\"order_type\", \"products\".\"product_type\""));
  out.push_back(totals_statement(line_totals(), fuel_join, type_is(OrderType::SaleDispenser), filter, false, ""));
  out.push_back(totals_statement(line_totals(),
                                 " LEFT JOIN \"fueling_order\" ON \"fueling_order\".\"order_item_id\" = "
                                 "\"order_items\".\"id\"",
                                 without_fueling, filter, false, ""));
  out.push_back(
      totals_statement(line_totals(), fuel_join, type_is(OrderType::ContractSaleDispenser), filter, false, ""));
  return out;
}

Result<records::MovementTotals> totals_by_type(const database::Conn& conn, const records::OrderFilter& filter,
                                               Triple& income_plain) {
  records::MovementTotals t;
  const auto statements = totals_statements(filter);
  income_plain = DORVANT_TRY(single_total(conn, statements[0]));
  DORVANT_TRY(for_each_total<1>(conn, statements[1], [&](const std::array<std::string, 1>& keys, const Triple& v) {
    const auto type = types::parse_enum_text<OrderType>(keys[0]);
    if (!type) return;
    switch (*type) {
      case OrderType::Income:
        set_to(t.incomeSum, t.incomeTax, t.incomeDiscount, v);
        break;
      case OrderType::Outcome:
        set_to(t.outcomeSum, t.outcomeTax, t.outcomeDiscount, v);
        break;
      case OrderType::Sale:
        set_to(t.saleSum, t.saleTax, t.saleDiscount, v);
        break;
      case OrderType::Returns:
        set_to(t.returnsSum, t.returnsTax, t.returnsDiscount, v);
        break;
      case OrderType::WriteOff:
        set_to(t.writeoffSum, t.writeoffTax, t.writeoffDiscount, v);
        break;
      default:
        break;
    }
  }));
  DORVANT_TRY(for_each_total<2>(conn, statements[2], [&](const std::array<std::string, 2>& keys, const Triple& v) {
    const auto type = types::parse_enum_text<OrderType>(keys[0]);
    if (!type) return;
    const bool fuel = is_fuel(keys[1]);
    if (*type == OrderType::Income) {
      fuel ? add_to(t.incomeFuelSum, t.incomeFuelTax, t.incomeFuelDiscount, v)
           : add_to(t.incomeGoodsSum, t.incomeGoodsTax, t.incomeGoodsDiscount, v);
    } else if (*type == OrderType::Outcome) {
      fuel ? add_to(t.outcomeFuelSum, t.outcomeFuelTax, t.outcomeFuelDiscount, v)
           : add_to(t.outcomeGoodsSum, t.outcomeGoodsTax, t.outcomeGoodsDiscount, v);
    }
  }));
  set_to(t.saleDispenserSum, t.saleDispenserTax, t.saleDispenserDiscount,
         DORVANT_TRY(single_total(conn, statements[3])));
  add_to(t.saleSum, t.saleTax, t.saleDiscount, DORVANT_TRY(single_total(conn, statements[4])));
  set_to(t.contractSaleSum, t.contractSaleTax, t.contractSaleDiscount, DORVANT_TRY(single_total(conn, statements[5])));
  return t;
}

// Income of the active contracts signed in the period: the contract price when it reads as a
// decimal, else the limit amount plus Σ sale price × count of its contract products.
Result<Decimal> contract_income(const database::Conn& conn, const records::DateRange& period,
                                const types::UtcTime& now) {
  struct Contract {
    std::string id;
    std::optional<std::string> price;
    std::optional<std::string> limit_amount;
  };
  std::vector<Contract> contracts;
  {
    const database::BuiltStatement select{
        "SELECT \"id\", \"contract_price\", \"limit_amount\" FROM \"contracts\" WHERE \"status\" = ? AND "
        "\"signed_at\" IS NOT NULL AND \"signed_at\" BETWEEN ? AND ? AND \"deleted_at\" IS NULL",
        {Value("Active"), Value(period.from), Value(period.to)}};
    auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
    auto text_at = [&](int i) -> std::optional<std::string> {
      const auto* t = sqlite3_column_text(rows.stmt(), i);
      if (!t) return std::nullopt;
      return std::string(reinterpret_cast<const char*>(t));
    };
    while (DORVANT_TRY(from_db(rows.next()))) contracts.push_back({text_at(0).value_or(""), text_at(1), text_at(2)});
  }
  Decimal income;
  if (contracts.empty()) return income;

  std::vector<std::string> ids;
  ids.reserve(contracts.size());
  for (const auto& c : contracts) ids.push_back(c.id);
  struct Quota {
    std::string product_id;
    Decimal count;
  };
  std::unordered_map<std::string, std::vector<Quota>> quotas;
  std::vector<std::string> product_ids;
  {
    std::string sql =
        "SELECT \"contract_id\", \"product_id\", \"count\" FROM \"contract_products\" WHERE \"deleted_at\" IS NULL "
        "AND \"contract_id\" IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    const database::BuiltStatement select{sql, order_sql::text_values(ids)};
    auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
    while (DORVANT_TRY(from_db(rows.next()))) {
      const auto* contract = sqlite3_column_text(rows.stmt(), 0);
      const auto* product = sqlite3_column_text(rows.stmt(), 1);
      const auto count = DORVANT_TRY(order_sql::read_sum(rows, 2));
      Quota q{product ? reinterpret_cast<const char*>(product) : "", count};
      product_ids.push_back(q.product_id);
      quotas[contract ? reinterpret_cast<const char*>(contract) : ""].push_back(std::move(q));
    }
  }
  const auto products =
      DORVANT_TRY(load_products_by_ids(conn, order_sql::distinct_sorted(std::move(product_ids)), now));
  for (const auto& c : contracts) {
    if (c.price) {
      if (auto price = order_sql::parse_decimal_text(*c.price)) {
        income += *price;
        continue;
      }
    }
    Decimal value = c.limit_amount ? order_sql::parse_decimal_text(*c.limit_amount).value_or(Decimal()) : Decimal();
    if (auto it = quotas.find(c.id); it != quotas.end()) {
      for (const auto& q : it->second) {
        if (auto p = products.find(q.product_id); p != products.end()) value += p->second.sale_price * q.count;
      }
    }
    income += value;
  }
  return income;
}

Result<std::vector<OrderRow>> read_order_rows(const database::Conn& conn, const database::BuiltStatement& statement) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  const entity::RowReader<entity::orders::Entity> reader(rows, "");
  std::vector<OrderRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) out.push_back(DORVANT_TRY(from_db(reader.read(rows))));
  return out;
}

Result<std::uint64_t> count_of(const database::Conn& conn, const std::string& inner, const std::vector<Value>& binds) {
  const auto n = DORVANT_TRY(from_db(database::query_integer(
      conn,
      database::BuiltStatement{"SELECT COUNT(*) AS \"num_items\" FROM (" + inner + ") AS \"sub_query\"", binds})));
  return static_cast<std::uint64_t>(n);
}

// The page statement (live orders of the filter, sorted, one page) and its count.
std::array<database::BuiltStatement, 2> page_statements(const MovementReportRequest& request) {
  const auto window = records::page_window(request.page, request.rows);
  const std::uint64_t page_size = request.rows == 0 ? 1 : request.rows;
  std::string joins;
  SqlPiece where;
  apply_order_query_filter(request.filters, false, joins, where);
  const std::string base = "SELECT \"orders\".* FROM \"orders\"" + joins + where_clause(where);
  auto page_binds = where.binds;
  page_binds.emplace_back(static_cast<std::int64_t>(page_size));
  page_binds.emplace_back(static_cast<std::int64_t>(window.offset));
  return {database::BuiltStatement{base + " ORDER BY " + order_sort_term(request.sort_field) +
                                       direction(request.sort_order) + " LIMIT ? OFFSET ?",
                                   std::move(page_binds)},
          database::BuiltStatement{"SELECT COUNT(*) AS \"num_items\" FROM (" + base + ") AS \"sub_query\"",
                                   std::move(where.binds)}};
}

}  // namespace

std::vector<database::BuiltStatement> movement_report_statements(const MovementReportRequest& request) {
  auto page = page_statements(request);
  auto out = totals_statements(request.filters);
  out.insert(out.begin(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  return out;
}

// ---- SQL pieces ----

std::string effective_move_date_sql_for(std::string_view alias) {
  const std::string a(alias);
  return "COALESCE(" + a + ".d_received, " + a + ".d_move)";
}

std::string effective_move_date_sql() { return effective_move_date_sql_for("orders"); }

std::string order_moved_sql() { return "orders.d_move IS NOT NULL"; }

SqlPiece effective_move_date_in_range(types::UtcTime from, types::UtcTime to) {
  return {effective_move_date_sql() + " BETWEEN ? AND ? AND " + order_moved_sql(), {Value(from), Value(to)}};
}

SqlPiece effective_move_date_in_text_range(std::string_view from, std::string_view to) {
  return {effective_move_date_sql() + " BETWEEN ? AND ? AND " + order_moved_sql(), {Value(from), Value(to)}};
}

SqlPiece effective_move_date_before(std::string_view bound) {
  return {effective_move_date_sql() + " < ? AND " + order_moved_sql(), {Value(bound)}};
}

void apply_order_query_filter(const records::OrderFilter& f, bool plain_move_date, std::string& joins,
                              SqlPiece& where) {
  append(where, {"\"orders\".\"deleted_at\" IS NULL", {}});
  if (f.id) append(where, {"\"orders\".\"id\" = ?", {Value(*f.id)}});
  if (f.client_id) append(where, {"\"orders\".\"client_id\" = ?", {Value(*f.client_id)}});
  if (f.company) {
    joins += " INNER JOIN \"clients\" ON \"clients\".\"id\" = \"orders\".\"client_id\"";
    append(where, {"\"clients\".\"name\" LIKE ?", {Value("%" + *f.company + "%")}});
  }
  if (f.order_type) append(where, type_is(*f.order_type));
  if (f.d_move) {
    if (plain_move_date) {
      append(where, {"\"orders\".\"d_move\" BETWEEN ? AND ?", {Value(f.d_move->from), Value(f.d_move->to)}});
    } else {
      append(where, effective_move_date_in_range(f.d_move->from, f.d_move->to));
    }
  }
}

// ---- Movement report ----

Result<MovementReportPage> movement_report_totals(const database::DataStore& store,
                                                  const MovementReportRequest& request, const types::UtcTime& now) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  const auto window = records::page_window(request.page, request.rows);
  const auto page = page_statements(request);
  auto rows = DORVANT_TRY(read_order_rows(conn, page[0]));
  auto items = DORVANT_TRY(load_orders_with_relations(conn, std::move(rows), now));
  const auto count = static_cast<std::uint64_t>(DORVANT_TRY(from_db(database::query_integer(conn, page[1]))));

  records::MovementReport report;
  Triple income;
  report.totalsByType = DORVANT_TRY(totals_by_type(conn, request.filters, income));
  const auto& t = report.totalsByType;
  report.totalIncoming = t.saleSum + t.saleTax + t.saleDispenserSum + t.saleDispenserTax + t.outcomeSum + t.outcomeTax;
  report.totalOutgoing = income.sum + income.tax + t.returnsSum + t.returnsTax + t.writeoffSum + t.writeoffTax;
  report.totalSum = report.totalIncoming - report.totalOutgoing;
  report.totalTax = t.outcomeTax + t.saleTax + t.saleDispenserTax - income.tax - t.returnsTax - t.writeoffTax;
  report.totalDiscount = t.outcomeDiscount + t.saleDiscount + t.saleDispenserDiscount - income.discount -
                         t.returnsDiscount - t.writeoffDiscount;
  if (request.filters.d_move) report.contractIncome = DORVANT_TRY(contract_income(conn, *request.filters.d_move, now));
  return records::make_paged_response(window, count, std::move(items), report);
}

// ---- Fuelling lines ----

Result<FuelingLinesPage> get_fueling_order_items_paged(const database::DataStore& store,
                                                       const FuelingLinesRequest& request, const types::UtcTime& now) {
  namespace fo = entity::fueling_order;
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  const auto window = records::page_window(request.page, request.rows);
  const std::uint64_t page_size = request.rows == 0 ? 1 : request.rows;
  const auto& f = request.filters;

  SqlPiece where;
  append(where, {"\"fueling_order\".\"deleted_at\" IS NULL", {}});
  if (f.id) append(where, {"\"fueling_order\".\"id\" = ?", {Value(*f.id)}});
  if (f.order_item_id) append(where, {"\"fueling_order\".\"order_item_id\" = ?", {Value(*f.order_item_id)}});
  if (f.nozzle_id) append(where, {"\"fueling_order\".\"nozzle_id\" = ?", {Value(*f.nozzle_id)}});
  if (f.d_created)
    append(where,
           {"\"fueling_order\".\"d_created\" BETWEEN ? AND ?", {Value(f.d_created->from), Value(f.d_created->to)}});
  if (f.d_move)
    append(where, {"\"fueling_order\".\"d_move\" BETWEEN ? AND ?", {Value(f.d_move->from), Value(f.d_move->to)}});
  if (f.fueling_type)
    append(where, {"\"fueling_order\".\"fueling_type\" = ?", {Value(types::enum_name(*f.fueling_type))}});
  if (f.preset_type)
    append(where, {"\"fueling_order\".\"preset_type\" = ?", {Value(types::enum_name(*f.preset_type))}});
  if (f.title) append(where, {"\"fueling_order\".\"title\" LIKE ?", {Value("%" + *f.title + "%")}});
  const std::string from = " FROM \"fueling_order\"" + where_clause(where);

  const auto sums = DORVANT_TRY(order_sql::query_sums(
      conn,
      {"SELECT " + order_sql::exact_sum("\"fueling_order\".\"volume\"") + " AS \"total_volume\", " +
           order_sql::exact_sum("\"fueling_order\".\"amount\"") + " AS \"total_amount\"" + from + " LIMIT 1",
       where.binds},
      2));

  std::vector<FuelingOrderRow> page_rows;
  {
    auto binds = where.binds;
    binds.emplace_back(static_cast<std::int64_t>(page_size));
    binds.emplace_back(static_cast<std::int64_t>(window.offset));
    const database::BuiltStatement select{"SELECT \"fueling_order\".*" + from + " ORDER BY " +
                                              quoted_column("fueling_order", records::column_name(request.sort_field)) +
                                              direction(request.sort_order) + " LIMIT ? OFFSET ?",
                                          std::move(binds)};
    auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
    const entity::RowReader<fo::Entity> reader(rows, "");
    while (DORVANT_TRY(from_db(rows.next()))) page_rows.push_back(DORVANT_TRY(from_db(reader.read(rows))));
  }

  std::vector<std::string> line_ids;
  line_ids.reserve(page_rows.size());
  for (const auto& row : page_rows) line_ids.push_back(row.order_item_id);
  std::unordered_map<std::string, records::OrderItemEntity> lines;
  if (!line_ids.empty()) {
    for (auto& line : DORVANT_TRY(load_lines(conn, lines_with_ids(line_ids), now))) {
      if (!line.fueling_order || !line.id) continue;
      auto id = *line.id;
      lines.insert_or_assign(std::move(id), std::move(line));
    }
  }
  std::vector<records::OrderItemEntity> items;
  items.reserve(page_rows.size());
  for (const auto& row : page_rows)
    if (auto it = lines.find(row.order_item_id); it != lines.end()) items.push_back(it->second);

  const auto count = DORVANT_TRY(count_of(conn, "SELECT \"fueling_order\".*" + from, where.binds));
  return records::make_paged_response(window, count, std::move(items), records::ItemTotals{sums[0], sums[1]});
}

}  // namespace dorvant::repositories
