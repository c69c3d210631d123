#include "repositories/reports/order_report_repository.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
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

struct Triple {
  Decimal sum, tax, discount;
};

void add_to(Decimal& sum, Decimal& tax, Decimal& discount, const Triple& t) {
  sum += t.sum;
  tax += t.tax;
  discount += t.discount;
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

SqlPiece type_is(OrderType type) { return {"\"orders\".\"order_type\" = ?", {Value(types::enum_name(type))}}; }

Value type_value(OrderType type) { return Value(types::enum_name(type)); }

// ---- The period's totals, each line read once ----
//
// Every live line of a live order the filter selects that counts in some figure is read once, in
// one of two statements by its order's type. Sales, returns and write-offs count by type alone:
// their lines are summed per type. The other four types need more of each line: for income and
// outcome orders whether the product is fuel (NULL when the product row is missing: such a line
// counts in no fuel or goods figure); for dispenser sales whether a pour belongs to the line;
// and, with a period, for income orders whether the order's own move date lies in it (the income
// figure I of the report totals is taken on that date) and whether its effective move date does
// (every other figure). Each statement gives the same columns: the type, those three keys (fixed
// where they do not apply), the flag of the effective period, then the sums. Lines of any other
// order type are in no figure and are not read. The sums are exact: each value is summed in
// millionths as an integer.

constexpr int kTotalsKeys = 5;

constexpr OrderType kByTypeAlone[] = {OrderType::Sale, OrderType::Returns, OrderType::WriteOff};
constexpr OrderType kByLine[] = {OrderType::Income, OrderType::Outcome, OrderType::SaleDispenser,
                                 OrderType::ContractSaleDispenser};

std::string sums_sql() {
  return order_sql::exact_sum("\"order_items\".\"cost\"") + ", " + order_sql::exact_sum("\"order_items\".\"tax\"") +
         ", " + order_sql::exact_sum("\"order_items\".\"discount\"");
}

template <std::size_t N>
SqlPiece type_among(const OrderType (&types)[N]) {
  SqlPiece piece{"\"orders\".\"order_type\" IN (", {}};
  for (std::size_t i = 0; i < N; ++i) {
    piece.sql += i == 0 ? "?" : ", ?";
    piece.binds.push_back(type_value(types[i]));
  }
  piece.sql += ")";
  return piece;
}

// The lines of sales, returns and write-offs, summed per order type.
database::BuiltStatement totals_by_type_statement(const records::OrderFilter& filter) {
  std::string joins;
  SqlPiece where;
  apply_order_query_filter(filter, false, joins, where);
  append(where, {"\"order_items\".\"deleted_at\" IS NULL", {}});
  append(where, type_among(kByTypeAlone));
  return {"SELECT \"orders\".\"order_type\", NULL, 0, 0, 1, " + sums_sql() +
              " FROM \"order_items\" INNER JOIN \"orders\" ON \"orders\".\"id\" = \"order_items\".\"order_id\"" +
              joins + where_clause(where) + " GROUP BY \"orders\".\"order_type\"",
          std::move(where.binds)};
}

// The lines of income, outcome and dispenser sale orders, with what each needs besides its type.
database::BuiltStatement totals_by_line_statement(const records::OrderFilter& filter) {
  records::OrderFilter rest = filter;
  rest.d_move.reset();
  std::string joins;
  SqlPiece where;
  apply_order_query_filter(rest, false, joins, where);
  append(where, {"\"order_items\".\"deleted_at\" IS NULL", {}});

  std::vector<Value> head;
  std::string plain_in = "1";
  std::string effective_in = "1";
  if (filter.d_move) {
    const auto& period = *filter.d_move;
    plain_in = "\"orders\".\"d_move\" BETWEEN ? AND ?";
    const auto effective = effective_move_date_in_range(period.from, period.to);
    effective_in = effective.sql;
    head = {type_value(OrderType::Income), Value(period.from), Value(period.to), type_value(OrderType::Income)};
    head.insert(head.end(), effective.binds.begin(), effective.binds.end());
    auto types = type_among(kByLine);
    SqlPiece either{
        "((" + types.sql + " AND " + effective.sql + ") OR (\"orders\".\"order_type\" = ? AND " + plain_in + "))",
        std::move(types.binds)};
    either.binds.insert(either.binds.end(), effective.binds.begin(), effective.binds.end());
    either.binds.push_back(type_value(OrderType::Income));
    either.binds.emplace_back(period.from);
    either.binds.emplace_back(period.to);
    append(where, either);
  } else {
    append(where, type_among(kByLine));
  }
  std::vector<Value> binds = {Value("FuelLiquid"), Value("FuelGaseous")};
  binds.insert(binds.end(), head.begin(), head.end());
  for (const auto type : kByLine) binds.push_back(type_value(type));
  binds.insert(binds.end(), where.binds.begin(), where.binds.end());

  // The two period flags are read for income orders only (any other line here is in the
  // effective period, the one way it was selected).
  std::string sql =
      "SELECT \"orders\".\"order_type\", CASE WHEN \"products\".\"id\" IS NULL THEN NULL WHEN "
      "\"products\".\"product_type\" IN (?, ?) THEN 1 ELSE 0 END, \"fueling_order\".\"id\" IS NOT NULL, " +
      (filter.d_move ? "CASE WHEN \"orders\".\"order_type\" = ? THEN (" + plain_in + ") ELSE 0 END, CASE WHEN " +
                           "\"orders\".\"order_type\" = ? THEN (" + effective_in + ") ELSE 1 END, "
                     : std::string("1, 1, ")) +
      sums_sql() + " FROM \"order_items\" INNER JOIN \"orders\" ON \"orders\".\"id\" = \"order_items\".\"order_id\"" +
      joins +
      " LEFT JOIN \"products\" ON \"products\".\"id\" = \"order_items\".\"product_id\" AND \"orders\".\"order_type\" "
      "IN (?, ?) LEFT JOIN \"fueling_order\" ON \"fueling_order\".\"order_item_id\" = \"order_items\".\"id\" AND "
      "\"orders\".\"order_type\" IN (?, ?)" +
      where_clause(where) + " GROUP BY 1, 2, 3, 4, 5";
  return {std::move(sql), std::move(binds)};
}

struct PeriodTotals {
  records::MovementTotals by_type;
  Triple income_on_move_date;  // I: income orders by their own move date
};

// Adds the rows of a totals statement to the figures.
Result<void> add_totals(const database::Conn& conn, const database::BuiltStatement& statement, PeriodTotals& out) {
  auto& t = out.by_type;
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto* stmt = rows.stmt();
    const auto* text = sqlite3_column_text(stmt, 0);
    const std::string_view type_text = text ? reinterpret_cast<const char*>(text) : "";
    const bool product_known = sqlite3_column_type(stmt, 1) != SQLITE_NULL;
    const bool fuel = sqlite3_column_int(stmt, 1) != 0;
    const bool poured = sqlite3_column_int(stmt, 2) != 0;
    const bool on_move_date = sqlite3_column_int(stmt, 3) != 0;
    const bool in_period = sqlite3_column_int(stmt, 4) != 0;
    Triple v;
    v.sum = DORVANT_TRY(order_sql::read_exact_sum(rows, kTotalsKeys));
    v.tax = DORVANT_TRY(order_sql::read_exact_sum(rows, kTotalsKeys + 1));
    v.discount = DORVANT_TRY(order_sql::read_exact_sum(rows, kTotalsKeys + 2));

    if (on_move_date && type_text == types::enum_name(OrderType::Income))
      add_to(out.income_on_move_date.sum, out.income_on_move_date.tax, out.income_on_move_date.discount, v);
    if (!in_period) continue;
    // The pours and the products were joined for these types only (compared as stored).
    if (type_text == types::enum_name(OrderType::SaleDispenser)) {
      poured ? add_to(t.saleDispenserSum, t.saleDispenserTax, t.saleDispenserDiscount, v)
             : add_to(t.saleSum, t.saleTax, t.saleDiscount, v);
      continue;
    }
    if (type_text == types::enum_name(OrderType::ContractSaleDispenser)) {
      // A contract dispenser sale's lines without a pour are in no figure.
      if (poured) add_to(t.contractSaleSum, t.contractSaleTax, t.contractSaleDiscount, v);
      continue;
    }
    if (product_known && type_text == types::enum_name(OrderType::Income)) {
      fuel ? add_to(t.incomeFuelSum, t.incomeFuelTax, t.incomeFuelDiscount, v)
           : add_to(t.incomeGoodsSum, t.incomeGoodsTax, t.incomeGoodsDiscount, v);
    } else if (product_known && type_text == types::enum_name(OrderType::Outcome)) {
      fuel ? add_to(t.outcomeFuelSum, t.outcomeFuelTax, t.outcomeFuelDiscount, v)
           : add_to(t.outcomeGoodsSum, t.outcomeGoodsTax, t.outcomeGoodsDiscount, v);
    }
    const auto type = types::parse_enum_text<OrderType>(type_text);
    if (!type) continue;
    switch (*type) {
      case OrderType::Income:
        add_to(t.incomeSum, t.incomeTax, t.incomeDiscount, v);
        break;
      case OrderType::Outcome:
        add_to(t.outcomeSum, t.outcomeTax, t.outcomeDiscount, v);
        break;
      case OrderType::Sale:
        add_to(t.saleSum, t.saleTax, t.saleDiscount, v);
        break;
      case OrderType::Returns:
        add_to(t.returnsSum, t.returnsTax, t.returnsDiscount, v);
        break;
      case OrderType::WriteOff:
        add_to(t.writeoffSum, t.writeoffTax, t.writeoffDiscount, v);
        break;
      default:
        break;
    }
  }
  return {};
}

Result<PeriodTotals> period_totals(const database::Conn& conn, const records::OrderFilter& filter) {
  PeriodTotals out;
  DORVANT_TRY(add_totals(conn, totals_by_type_statement(filter), out));
  DORVANT_TRY(add_totals(conn, totals_by_line_statement(filter), out));
  return out;
}

// The report's own figures from the period's totals (contract income aside).
records::MovementReport report_of(const PeriodTotals& totals) {
  records::MovementReport report;
  report.totalsByType = totals.by_type;
  const auto& t = report.totalsByType;
  const auto& income = totals.income_on_move_date;
  // A line's cost is what the customer pays for it with its taxes: an exclusive tax is added to
  // the cost when the line is priced and an inclusive one is part of the price. The money in and
  // out are therefore the sums of the costs alone; adding the taxes to them once more would count
  // every tax twice (a sale of 30 000 with 12 % VAT on top would come to 37 200 instead of the
  // 33 600 paid). The tax is its own figure: the part of that money which is tax.
  report.totalIncoming = t.saleSum + t.saleDispenserSum + t.outcomeSum;
  report.totalOutgoing = income.sum + t.returnsSum + t.writeoffSum;
  report.totalSum = report.totalIncoming - report.totalOutgoing;
  report.totalTax = t.outcomeTax + t.saleTax + t.saleDispenserTax - income.tax - t.returnsTax - t.writeoffTax;
  report.totalDiscount = t.outcomeDiscount + t.saleDiscount + t.saleDispenserDiscount - income.discount -
                         t.returnsDiscount - t.writeoffDiscount;
  return report;
}

// Income of the active contracts signed in the period: the contract price when it reads as a
// decimal, else what was paid for the contract (a row signed by an earlier version, or received,
// without its price): never what is left of its limit and quotas.
Result<Decimal> contract_income(const database::Conn& conn, const records::DateRange& period) {
  struct Contract {
    std::string id;
    std::optional<std::string> price;
  };
  std::vector<Contract> contracts;
  {
    const database::BuiltStatement select{
        "SELECT \"id\", \"contract_price\" FROM \"contracts\" WHERE \"status\" = ? AND "
        "\"signed_at\" IS NOT NULL AND \"signed_at\" BETWEEN ? AND ? AND \"deleted_at\" IS NULL",
        {Value("Active"), Value(period.from), Value(period.to)}};
    auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
    auto text_at = [&](int i) -> std::optional<std::string> {
      const auto* t = sqlite3_column_text(rows.stmt(), i);
      if (!t) return std::nullopt;
      return std::string(reinterpret_cast<const char*>(t));
    };
    while (DORVANT_TRY(from_db(rows.next()))) contracts.push_back({text_at(0).value_or(""), text_at(1)});
  }
  Decimal income;
  std::vector<std::string> unpriced;
  for (const auto& c : contracts) {
    if (auto price = c.price ? order_sql::parse_decimal_text(*c.price) : std::nullopt) {
      income += *price;
    } else {
      unpriced.push_back(c.id);
    }
  }
  if (unpriced.empty()) return income;
  std::string sql = "SELECT \"summ\" FROM \"contract_payments\" WHERE \"deleted_at\" IS NULL AND \"contract_id\" IN (";
  for (std::size_t i = 0; i < unpriced.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  const database::BuiltStatement select{sql, order_sql::text_values(unpriced)};
  auto rows = DORVANT_TRY(from_db(database::run(conn, select)));
  while (DORVANT_TRY(from_db(rows.next()))) {
    const auto* summ = sqlite3_column_text(rows.stmt(), 0);
    if (summ) income += order_sql::parse_decimal_text(reinterpret_cast<const char*>(summ)).value_or(Decimal());
  }
  return income;
}

Result<std::uint64_t> count_of(const database::Conn& conn, const std::string& inner, const std::vector<Value>& binds) {
  const auto n = DORVANT_TRY(from_db(database::query_integer(
      conn,
      database::BuiltStatement{"SELECT COUNT(*) AS \"num_items\" FROM (" + inner + ") AS \"sub_query\"", binds})));
  return static_cast<std::uint64_t>(n);
}

// ---- Pages ----
//
// In the order of creation, the default of the screens, pages are read by key: every order has a
// creation date and an id, so (d_created, id) orders them all, and the page after a page read
// before starts right after that page's last row (an index range) instead of stepping over every
// row before it. Other orders, or a page whose predecessor is not known, skip rows by OFFSET.

struct PageKey {
  std::string created;
  std::string id;
};

bool pages_by_key(const MovementReportRequest& request) { return request.sort_field == records::OrderColumn::DCreated; }

std::string page_order_by(const MovementReportRequest& request) {
  const auto dir = direction(request.sort_order);
  if (pages_by_key(request)) return " ORDER BY \"orders\".\"d_created\"" + dir + ", \"orders\".\"id\"" + dir;
  return " ORDER BY " + order_sort_term(request.sort_field) + dir;
}

// Where paging starts: after a known row (with rows still to skip beyond it), or at an offset.
struct PageStart {
  std::optional<PageKey> after;
  std::uint64_t skip = 0;
  // The period holds most orders: the page reads the rows in the order asked and keeps
  // those of the period (see `period_is_wide`).
  bool wide_period = false;
};

// The filter's live orders as SQL after "SELECT ..." with its values; with `wide_period` the
// period's condition is written so that no index serves it (the sort order's index then does).
SqlPiece filtered_report_orders(const records::OrderFilter& filter, bool wide_period = false) {
  std::string joins;
  SqlPiece where;
  if (!wide_period || !filter.d_move) {
    apply_order_query_filter(filter, false, joins, where);
  } else {
    records::OrderFilter rest = filter;
    rest.d_move.reset();
    apply_order_query_filter(rest, false, joins, where);
    append(where, {"+" + effective_move_date_sql() + " BETWEEN ? AND ? AND " + order_moved_sql(),
                   {Value(filter.d_move->from), Value(filter.d_move->to)}});
  }
  return {" FROM \"orders\"" + joins + where_clause(where), std::move(where.binds)};
}

// Without statistics SQLite takes a period for a small part of the orders and reads it by its
// index, then sorts it for the page: right for a day or a shift, but a year's page of 25 then
// sorts the whole year. When the period holds a quarter of all orders or more, the page
// is read in the order asked instead (by its index, stopping at the page's last row) and the
// period checked on each row. The move-date order is the period's own index either way, and a
// period of a few thousand orders is sorted in no time.
constexpr std::uint64_t kSortedAtOnce = 2000;

bool may_be_wide(const MovementReportRequest& request, std::uint64_t count) {
  return request.filters.d_move && request.sort_field != records::OrderColumn::DMove && count > kSortedAtOnce;
}

bool period_is_wide(const MovementReportRequest& request, std::uint64_t count, std::uint64_t all_orders) {
  return may_be_wide(request, count) && count * 4 >= all_orders;
}

database::BuiltStatement page_statement(const MovementReportRequest& request, const PageStart& start) {
  const std::uint64_t page_size = request.rows == 0 ? 1 : request.rows;
  auto from = filtered_report_orders(request.filters, start.wide_period);
  std::string sql = "SELECT \"orders\".*" + from.sql;
  auto binds = std::move(from.binds);
  if (start.after) {
    sql += std::string(" AND (\"orders\".\"d_created\", \"orders\".\"id\") ") +
           (request.sort_order == records::SortOrder::Desc ? "<" : ">") + " (?, ?)";
    binds.emplace_back(std::string_view(start.after->created));
    binds.emplace_back(std::string_view(start.after->id));
  }
  sql += page_order_by(request) + " LIMIT ? OFFSET ?";
  binds.emplace_back(static_cast<std::int64_t>(page_size));
  binds.emplace_back(static_cast<std::int64_t>(
      std::min<std::uint64_t>(start.skip, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
  return {std::move(sql), std::move(binds)};
}

// Every order row (SQLite counts a whole table from its smallest index).
const database::BuiltStatement& all_orders_count_statement() {
  static const database::BuiltStatement statement{"SELECT COUNT(*) FROM \"orders\"", {}};
  return statement;
}

database::BuiltStatement count_statement(const records::OrderFilter& filter) {
  auto from = filtered_report_orders(filter);
  return {"SELECT COUNT(*) AS \"num_items\" FROM (SELECT \"orders\".*" + from.sql + ") AS \"sub_query\"",
          std::move(from.binds)};
}

// The page's rows, and the key of its last row (none when the page is empty or the key is not
// stored as text).
struct PageRows {
  std::vector<OrderRow> rows;
  std::optional<PageKey> last;
};

Result<PageRows> read_page(const database::Conn& conn, const database::BuiltStatement& statement) {
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  const entity::RowReader<entity::orders::Entity> reader(rows, "");
  PageRows out;
  int created_at = -1;
  int id_at = -1;
  while (DORVANT_TRY(from_db(rows.next()))) {
    if (created_at < 0) {
      created_at = rows.column_index("d_created");
      id_at = rows.column_index("id");
    }
    out.rows.push_back(DORVANT_TRY(from_db(reader.read(rows))));
    out.last.reset();
    auto* stmt = rows.stmt();
    if (created_at >= 0 && id_at >= 0 && sqlite3_column_type(stmt, created_at) == SQLITE_TEXT &&
        sqlite3_column_type(stmt, id_at) == SQLITE_TEXT) {
      out.last = PageKey{reinterpret_cast<const char*>(sqlite3_column_text(stmt, created_at)),
                         reinterpret_cast<const char*>(sqlite3_column_text(stmt, id_at))};
    }
  }
  return out;
}

// ---- Figures kept between the pages of one query ----
//
// A screen that loads a long report pages through it with the same filter, and every answer
// carries the filter's count and totals. They are computed once and kept with the data version
// of the connection that read them (SQLITE_FCNTL_DATA_VERSION, which changes with every commit
// to the file, of this connection, of another or of another process): a later request on the
// same connection that finds the same version reads the same data, so the same figures and the
// same page boundaries hold. Any write anywhere gives a new version, and the figures are read
// again. The contract income is read every time.

// The filter as a text key; every member the filter applies takes part.
std::string filter_key(const records::OrderFilter& f) {
  std::string key;
  const auto put = [&key](const std::optional<std::string>& v) {
    if (!v) {
      key += '-';
      return;
    }
    key += '+' + std::to_string(v->size()) + ':' + *v;
  };
  put(f.id);
  put(f.client_id);
  put(f.company);
  put(f.order_type ? std::optional<std::string>(std::string(types::enum_name(*f.order_type))) : std::nullopt);
  if (f.d_move) {
    put(database::datetime_to_text(f.d_move->from));
    put(database::datetime_to_text(f.d_move->to));
  } else {
    key += '-';
  }
  return key;
}

// The order and page size pages were read in.
std::string paging_key(const MovementReportRequest& request) {
  return std::string(records::column_name(request.sort_field)) + direction(request.sort_order) + ' ' +
         std::to_string(request.rows);
}

struct KnownFigures {
  std::uint64_t count = 0;
  std::optional<std::uint64_t> all_orders;  // every order row, once read (see `period_is_wide`)
  PeriodTotals totals;
  PageStart start;
};

class QueryFigures {
 public:
  // The figures of a filter read at this version of this connection, with where the page starts.
  std::optional<KnownFigures> find(std::uint64_t connection, std::uint32_t version, const std::string& filter,
                                   const std::string& paging, const records::PageWindow& window,
                                   std::uint64_t page_size) {
    const std::scoped_lock lock(mutex_);
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) {
      return e.connection == connection && e.version == version && e.filter == filter;
    });
    if (it == entries_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it);
    KnownFigures out{it->count, it->all_orders, it->totals, {std::nullopt, window.offset}};
    if (const auto ends = it->page_ends.find(paging); ends != it->page_ends.end()) {
      // The nearest page before this one whose last row is known.
      auto known = ends->second.lower_bound(window.page);
      if (known != ends->second.begin()) {
        --known;
        out.start = {known->second, (window.page - 1 - known->first) * page_size};
      }
    }
    return out;
  }

  void keep(std::uint64_t connection, std::uint32_t version, const std::string& filter, std::uint64_t count,
            std::optional<std::uint64_t> all_orders, const PeriodTotals& totals) {
    const std::scoped_lock lock(mutex_);
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) {
      return e.connection == connection && e.version == version && e.filter == filter;
    });
    if (it != entries_.end()) return;
    entries_.push_front(Entry{connection, version, filter, count, all_orders, totals, {}});
    if (entries_.size() > kEntries) entries_.pop_back();
  }

  void keep_page_end(std::uint64_t connection, std::uint32_t version, const std::string& filter,
                     const std::string& paging, std::uint64_t page, PageKey last) {
    const std::scoped_lock lock(mutex_);
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) {
      return e.connection == connection && e.version == version && e.filter == filter;
    });
    if (it == entries_.end()) return;
    auto& ends = it->page_ends[paging];
    ends.insert_or_assign(page, std::move(last));
    if (ends.size() > kPageEnds) ends.erase(ends.begin());
  }

 private:
  static constexpr std::size_t kEntries = 16;
  static constexpr std::size_t kPageEnds = 4096;
  struct Entry {
    std::uint64_t connection;
    std::uint32_t version;
    std::string filter;
    std::uint64_t count;
    std::optional<std::uint64_t> all_orders;
    PeriodTotals totals;
    std::map<std::string, std::map<std::uint64_t, PageKey>> page_ends;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;  // the one used last first
};

QueryFigures& query_figures() {
  static QueryFigures figures;
  return figures;
}

// A read transaction over one report's statements: the page, the count and the totals see one
// state of the file. Ended without `end`, it is rolled back (and a connection that cannot be is
// not lent again).
class ReadSnapshot {
 public:
  explicit ReadSnapshot(database::PooledConnection& lease) : lease_(lease) {}
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ~ReadSnapshot() {
    if (open_ && !database::run_control(lease_.db(), "ROLLBACK")) lease_.discard();
  }

  // Begins it and reads the data version of the state it sees.
  Result<std::uint32_t> begin(const database::Conn& conn) {
    if (auto begun = database::run_control(lease_.db(), "BEGIN"); !begun)
      return std::unexpected(types::AppError::Database(begun.error()));
    open_ = true;
    // The first read takes the snapshot (and brings the version up to date).
    DORVANT_TRY(from_db(database::query_integer(conn, {"PRAGMA schema_version", {}})));
    unsigned int version = 0;
    if (sqlite3_file_control(conn.handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
      return std::unexpected(types::AppError::Database("the data version cannot be read"));
    return version;
  }

  Result<void> end() {
    open_ = false;
    if (auto ended = database::run_control(lease_.db(), "COMMIT"); !ended) {
      lease_.discard();
      return std::unexpected(types::AppError::Database(ended.error()));
    }
    return {};
  }

 private:
  database::PooledConnection& lease_;
  bool open_ = false;
};

}  // namespace

std::vector<database::BuiltStatement> movement_report_statements(const MovementReportRequest& request) {
  const auto window = records::page_window(request.page, request.rows);
  return {page_statement(request, {std::nullopt, window.offset}), count_statement(request.filters),
          totals_by_type_statement(request.filters), totals_by_line_statement(request.filters)};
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
  ReadSnapshot snapshot(lease);
  const auto version = DORVANT_TRY(snapshot.begin(conn));
  // Figures are kept only for a connection of the pool (its statement cache names it).
  const std::uint64_t connection = conn.cache() ? conn.cache()->serial() : 0;
  const auto filter = filter_key(request.filters);
  const auto paging = paging_key(request);
  const std::uint64_t page_size = request.rows == 0 ? 1 : request.rows;
  auto& figures = query_figures();
  auto known = connection != 0 ? figures.find(connection, version, filter, paging, window, page_size) : std::nullopt;

  std::uint64_t count = 0;
  std::optional<std::uint64_t> all_orders;
  PeriodTotals totals;
  PageStart start{std::nullopt, window.offset};
  if (known) {
    count = known->count;
    all_orders = known->all_orders;
    totals = known->totals;
    if (pages_by_key(request)) start = known->start;
  } else {
    count = static_cast<std::uint64_t>(
        DORVANT_TRY(from_db(database::query_integer(conn, count_statement(request.filters)))));
    totals = DORVANT_TRY(period_totals(conn, request.filters));
  }
  if (may_be_wide(request, count) && !all_orders)
    all_orders =
        static_cast<std::uint64_t>(DORVANT_TRY(from_db(database::query_integer(conn, all_orders_count_statement()))));
  start.wide_period = all_orders && period_is_wide(request, count, *all_orders);
  auto page = DORVANT_TRY(read_page(conn, page_statement(request, start)));
  const bool full_page = page.rows.size() == page_size;
  auto items = DORVANT_TRY(load_orders_with_relations(conn, std::move(page.rows), now));

  auto report = report_of(totals);
  if (request.filters.d_move) report.contractIncome = DORVANT_TRY(contract_income(conn, *request.filters.d_move));
  DORVANT_TRY(snapshot.end());

  if (connection != 0) {
    if (!known) figures.keep(connection, version, filter, count, all_orders, totals);
    if (pages_by_key(request) && full_page && page.last)
      figures.keep_page_end(connection, version, filter, paging, window.page, std::move(*page.last));
  }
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
