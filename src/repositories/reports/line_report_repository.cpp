/*
 * Builds the SQL of the line, fueling, nozzle and tax reports and turns the result rows into
 * records. A paged report fixes its page window, collects filter clauses and their bound values
 * side by side, runs a counting statement, then runs the page statement with the same filters plus
 * LIMIT and OFFSET. Placeholders are positional, so a clause and its value must be appended in the
 * same order, after the two period bounds. Amounts leave SQLite as REAL and become decimals in the
 * row readers.
 */
#include "repositories/reports/line_report_repository.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "database/statement_exec.hpp"
#include "repositories/db_result.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

using database::BuiltStatement;
using database::DbResult;
using database::Value;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// An order's effective date: received when set, else moved.
constexpr std::string_view kLineReportEffectiveDate = "COALESCE(o.d_received, o.d_move)";

// The totals and the rows of the detail page share these joins, so both see the same lines. A line
// needs its product and its order to appear; a missing unit, group or client just leaves those
// columns NULL. Clients belong here and not with the display joins because the search clause reads
// c.name.
constexpr std::string_view kDetailFrom =
    " FROM order_items oi"
    " JOIN products p ON p.id = oi.product_id"
    " LEFT JOIN units u ON u.id = p.unit_id"
    " LEFT JOIN \"groups\" g ON g.id = p.group_id"
    " JOIN orders o ON o.id = oi.order_id"
    " LEFT JOIN clients c ON c.id = o.client_id";

// The deletion checks stand in ON, not in WHERE, so a deleted nozzle or dispenser blanks its
// columns without dropping the line by itself. A nozzle filter tests fo.nozzle_id and still
// matches such a line; a tank filter tests n.tank_id, which is then NULL, and so excludes it.
constexpr std::string_view kFuelingJoin =
    " LEFT JOIN fueling_order fo ON fo.order_item_id = oi.id AND fo.deleted_at IS NULL"
    " LEFT JOIN nozzles n ON n.id = fo.nozzle_id AND n.deleted_at IS NULL"
    " LEFT JOIN dispensers d ON d.id = n.dispenser_id AND d.deleted_at IS NULL";

// The live shift open when the order was created (the one opened last), and who opened it.
constexpr std::string_view kShiftJoin =
    " LEFT JOIN shifts s ON s.id = (SELECT s2.id FROM shifts s2 WHERE s2.d_open <= o.d_created"
    " AND (s2.d_close IS NULL OR s2.d_close >= o.d_created) AND s2.deleted_at IS NULL"
    " ORDER BY s2.d_open DESC LIMIT 1)"
    " LEFT JOIN users su ON su.id = s.user_open_id";

// The aliases are what read_detail_row looks up, so a renamed alias must change there too. The
// text ends without a comma: callers append either more columns, starting with a comma, or the
// FROM text, starting with a space. The d_move alias carries the effective date, not the raw order
// column.
constexpr std::string_view kDetailColumns =
    "SELECT oi.id AS item_id, oi.order_id AS order_id, o.order_type AS order_type, "
    "COALESCE(o.d_received, o.d_move) AS d_move, p.name AS product_name, "
    "COALESCE(p.short_name, '') AS product_short_name, COALESCE(u.name, '') AS unit_name, "
    "COALESCE(g.name, '') AS group_name, CAST(oi.count AS REAL) AS count, CAST(oi.price AS REAL) AS price, "
    "CAST(oi.cost AS REAL) AS cost, CAST(COALESCE(oi.discount, 0) AS REAL) AS discount, c.name AS client_name, "
    "s.d_open AS shift_open, su.full_name AS shift_user_name, o.comment AS comment";

// Holds the first two placeholders of a detail statement, lower bound then upper bound, which is
// why callers start their value list with those two. An order without d_move is left out even when
// its d_received is set. Further clauses can be appended directly, each starting with " AND ".
std::string detail_where() {
  std::string where = " WHERE o.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.d_move IS NOT NULL AND ";
  where.append(kLineReportEffectiveDate).append(" >= ? AND ").append(kLineReportEffectiveDate).append(" <= ?");
  return where;
}

// A REAL as a decimal; a value with no decimal form (not finite, out of range) is 0.
Decimal real_decimal(double value) { return database::decimal_from_real(value).value_or(Decimal()); }

// A column read by name.
template <class T>
DbResult<T> column(const database::Rows& rows, std::string_view name) {
  return database::FieldReader<T>::read(rows.stmt(), rows.column_index(name), name);
}

// "asc", "ASC" and "Asc" give true; an empty text, "ascending" or anything else gives false, which
// the callers turn into DESC. The length test avoids copying longer texts, and the unsigned char
// parameter keeps tolower within its defined range for bytes above 127.
bool sorts_ascending(std::string_view dir) {
  if (dir.size() != 3) return false;
  std::string lower(dir);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return lower == "asc";
}

// An empty text counts as no filter, so a blank field in the request does not become a comparison
// with ''.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

// Returns a view into the argument's own characters, so the source string must outlive the result.
// A text of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Maps the requested field to a fixed SQL expression, so the request's text itself does not enter
// the statement; an unknown or empty field sorts by effective date. The casts make amounts compare
// as numbers: as text "10" would come before "9".
std::string_view detail_sort_expression(std::string_view field) {
  if (field == "cost") return "CAST(oi.cost AS REAL)";
  if (field == "count") return "CAST(oi.count AS REAL)";
  if (field == "price") return "CAST(oi.price AS REAL)";
  if (field == "discount") return "CAST(COALESCE(oi.discount, 0) AS REAL)";
  if (field == "client_name") return "c.name";
  if (field == "product_name") return "p.name";
  return kLineReportEffectiveDate;
}

// Reads by column name, so the SELECT list may be reordered freely as long as its aliases stay. It
// serves both the paged and the unpaged detail report.
Result<records::OrderItemDetailRow> read_detail_row(const database::Rows& rows) {
  records::OrderItemDetailRow r;
  r.item_id = DORVANT_TRY(from_db(column<std::string>(rows, "item_id")));
  r.order_id = DORVANT_TRY(from_db(column<std::string>(rows, "order_id")));
  r.order_type = DORVANT_TRY(from_db(column<std::string>(rows, "order_type")));
  r.d_move = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "d_move")));
  r.product_name = DORVANT_TRY(from_db(column<std::string>(rows, "product_name")));
  r.product_short_name = DORVANT_TRY(from_db(column<std::string>(rows, "product_short_name")));
  r.unit_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "unit_name"))).value_or("");
  r.group_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "group_name"))).value_or("");
  r.count = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "count"))));
  r.price = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "price"))));
  r.cost = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "cost"))));
  r.discount = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "discount"))));
  r.client_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "client_name")));
  r.shift_open = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "shift_open")));
  r.shift_user_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "shift_user_name")));
  r.comment = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "comment")));
  // The unpaged report does not select the pump columns; their index is then negative and both
  // fields keep their defaults. The paged report selects the two together, so testing one is
  // enough.
  if (rows.column_index("nozzle_address") >= 0) {
    r.nozzle_address = DORVANT_TRY(from_db(column<std::optional<std::int32_t>>(rows, "nozzle_address")));
    r.dispenser_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "dispenser_name")));
  }
  return r;
}

// Runs a statement and reads every row with `read`.
template <class Row, class Read>
Result<std::vector<Row>> read_all(const database::Conn& conn, const BuiltStatement& statement, Read read) {
  // The statement is a reference to the caller's object, which lives until this call returns, even
  // when the caller passes a temporary. That covers the whole loop, as the bound texts require.
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<Row> out;
  while (DORVANT_TRY(from_db(rows.next()))) out.push_back(DORVANT_TRY(read(rows)));
  return out;
}

// Keeps the lower 32 bits and does not saturate: 4294967297 becomes 1.
std::uint32_t low_bits(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

template <class T, class Meta>
void set_page_numbers(records::PagedResponse<T, Meta>& reply, const ReportPage& page, std::uint64_t rows,
                      std::uint64_t count) {
  // The limit repeats the row count as requested, while the page count divides by the size
  // actually used, after the raise from 0 and the cap. That size is at least 1 when it comes from
  // report_page, so the division is defined. With size 10, 21 rows give 2 + 1 = 3 pages, 20 rows
  // give 2 and no rows give 0.
  reply.page = low_bits(page.page);
  reply.count = low_bits(count);
  reply.limit = low_bits(rows);
  reply.pageCount = low_bits(reply.count / page.size + (reply.count % page.size != 0 ? 1 : 0));
}

}  // namespace

// Pages count from 1, and page 0 is read as page 1, which keeps the subtraction below from
// wrapping. Zero rows are read as one. With a cap of at least 20, page 3 of 20 rows starts at
// offset (3 - 1) * 20 = 40. The offset uses the capped size, so neighbouring pages neither overlap
// nor leave gaps.
ReportPage report_page(std::uint64_t page, std::uint64_t rows) {
  ReportPage out;
  out.page = page == 0 ? 1 : page;
  out.size = std::min<std::uint64_t>(rows == 0 ? 1 : rows, kReportPageCap);
  out.offset = (out.page - 1) * out.size;
  return out;
}

// The reply's totals cover the whole filtered period, not just the returned page, so a page past
// the end has no items but still carries the full count and sums.
Result<OrderItemDetailPage> order_items_detail_page(const database::Conn& conn,
                                                    const records::OrderItemDetailPagedFilter& filter) {
  const auto page = report_page(filter.page, filter.rows);

  std::string clauses;
  // These two fill the placeholders of detail_where, which come before those of the optional
  // clauses in the finished text.
  std::vector<Value> values{time_bound(filter.date_from), time_bound(filter.date_to)};
  if (present(filter.order_type)) {
    clauses += " AND o.order_type = ?";
    values.emplace_back(*filter.order_type);
  }
  // The text is trimmed first, so " ab " searches for "%ab%" and a blank search adds no clause.
  // The pattern is bound twice because the clause has two placeholders, one for the product name
  // and one for the client name.
  if (filter.search) {
    if (const auto text = trim(*filter.search); !text.empty()) {
      const std::string pattern = "%" + std::string(text) + "%";
      clauses += " AND (p.name LIKE ? OR COALESCE(c.name,'') LIKE ?)";
      values.emplace_back(pattern);
      values.emplace_back(pattern);
    }
  }
  // Both filters refer to aliases from the fueling joins, so those joins must be present whenever
  // one of the clauses is. Without a pump filter they are left out, and the nozzle and dispenser
  // columns come back NULL.
  const bool by_pump = present(filter.nozzle_id) || present(filter.tank_id);
  if (present(filter.nozzle_id)) {
    clauses += " AND fo.nozzle_id = ?";
    values.emplace_back(*filter.nozzle_id);
  }
  if (present(filter.tank_id)) {
    clauses += " AND n.tank_id = ?";
    values.emplace_back(*filter.tank_id);
  }
  const std::string from = std::string(kDetailFrom) + (by_pump ? std::string(kFuelingJoin) : std::string());
  const std::string where = detail_where() + clauses;

  // The sums are REAL also over no row (0.0, not the integer 0).
  const BuiltStatement totals{
      "SELECT COUNT(*) AS cnt, COALESCE(SUM(CAST(oi.count AS REAL)), 0.0) AS total_count, "
      "COALESCE(SUM(CAST(oi.cost AS REAL)), 0.0) AS total_cost, "
      "COALESCE(SUM(CAST(COALESCE(oi.discount, 0) AS REAL)), 0.0) AS total_discount" +
          from + where,
      values};
  OrderItemDetailPage reply;
  std::uint64_t count = 0;
  {
    // The inner block ends this statement's rows before the page query runs. The totals took a
    // copy of the values, so LIMIT and OFFSET can still be appended to the original list
    // afterwards.
    auto rows = DORVANT_TRY(from_db(database::run(conn, totals)));
    if (DORVANT_TRY(from_db(rows.next()))) {
      count = static_cast<std::uint64_t>(DORVANT_TRY(from_db(column<std::int64_t>(rows, "cnt"))));
      const auto sum = [&](std::string_view name) -> Result<Decimal> {
        return real_decimal(DORVANT_TRY(from_db(column<double>(rows, name))));
      };
      // Quantities keep three decimals and money two. Half-even rounding sends a tie to the even
      // neighbour, so 0.125 becomes 0.12 and 0.135 becomes 0.14.
      reply.meta.total_count = DORVANT_TRY(sum("total_count")).round(3, types::RoundingMode::HalfEven);
      reply.meta.total_cost = DORVANT_TRY(sum("total_cost")).round(2, types::RoundingMode::HalfEven);
      reply.meta.total_discount = DORVANT_TRY(sum("total_discount")).round(2, types::RoundingMode::HalfEven);
    }
  }

  std::string sql(kDetailColumns);
  // Both variants supply the same two aliases, so the row reader needs no knowledge of which
  // filter was used.
  sql += by_pump ? ", n.address AS nozzle_address, d.name AS dispenser_name"
                 : ", NULL AS nozzle_address, NULL AS dispenser_name";
  sql += from;
  // The shift join serves display columns alone, so the totals do without it. It contains no
  // placeholder, which lets it sit before the WHERE text without shifting the bound values.
  sql += kShiftJoin;
  sql += where;
  sql += " ORDER BY ";
  sql += detail_sort_expression(filter.sort_field);
  sql += sorts_ascending(filter.sort_dir) ? " ASC" : " DESC";
  // SQLite puts NULLs first in ascending order; this moves lines without a client to the end when
  // sorting by client name in either direction. LIMIT precedes OFFSET, and the two values below
  // follow that order.
  sql += " NULLS LAST LIMIT ? OFFSET ?";
  values.emplace_back(static_cast<std::int64_t>(page.size));
  values.emplace_back(static_cast<std::int64_t>(page.offset));
  reply.items = DORVANT_TRY((
      read_all<records::OrderItemDetailRow>(conn, BuiltStatement{std::move(sql), std::move(values)}, read_detail_row)));
  set_page_numbers(reply, page, filter.rows, count);
  return reply;
}

// Returns the whole period in one list, oldest effective date first, with no totals and no filter
// beyond the two bounds. The pump columns are not selected here.
Result<std::vector<records::OrderItemDetailRow>> order_items_detail(const database::Conn& conn,
                                                                    const records::OrderItemDetailFilter& filter) {
  std::string sql(kDetailColumns);
  sql += kDetailFrom;
  sql += kShiftJoin;
  sql += detail_where();
  sql += " ORDER BY ";
  sql += kLineReportEffectiveDate;
  sql += " ASC";
  return read_all<records::OrderItemDetailRow>(
      conn, BuiltStatement{std::move(sql), {time_bound(filter.date_from), time_bound(filter.date_to)}},
      read_detail_row);
}

// The period is tested against the fueling's own d_move, not the order's effective date used by
// the detail reports, so the same sale can fall into different periods in the two.
Result<FuelingOrderDetailPage> fueling_orders_detail_page(const database::Conn& conn,
                                                          const records::FuelingOrderDetailPagedFilter& filter) {
  const auto page = report_page(filter.page, filter.rows);
  std::string clauses;
  std::vector<Value> values{time_bound(filter.date_from), time_bound(filter.date_to)};
  if (present(filter.tank_id)) {
    clauses += " AND n.tank_id = ?";
    values.emplace_back(*filter.tank_id);
  }
  if (present(filter.nozzle_id)) {
    clauses += " AND fo.nozzle_id = ?";
    values.emplace_back(*filter.nozzle_id);
  }
  // The nozzle join is an inner one and has no deletion check: fuelings of a soft-deleted nozzle
  // stay listed, while one whose nozzle row does not exist is missing from both the count and the
  // page. The tank filter depends on this join.
  const std::string from =
      " FROM fueling_order fo JOIN order_items oi ON oi.id = fo.order_item_id JOIN orders o ON o.id = oi.order_id"
      " JOIN nozzles n ON n.id = fo.nozzle_id";
  const std::string where =
      " WHERE fo.deleted_at IS NULL AND oi.deleted_at IS NULL AND o.deleted_at IS NULL AND fo.d_move IS NOT NULL"
      " AND fo.d_move >= ? AND fo.d_move <= ?" +
      clauses;

  std::uint64_t count = 0;
  {
    // Bound texts are not copied: the statement outlives its rows.
    const BuiltStatement counting{"SELECT COUNT(*) AS cnt" + from + where, values};
    auto rows = DORVANT_TRY(from_db(database::run(conn, counting)));
    if (DORVANT_TRY(from_db(rows.next())))
      count = static_cast<std::uint64_t>(DORVANT_TRY(from_db(column<std::int64_t>(rows, "cnt"))));
  }

  // The dispenser, product and client joins come after the shared FROM text because they feed
  // display columns alone; being LEFT joins, they do not remove a counted row. A fueling is marked
  // as contract when it has a card, a contract product or both.
  std::string sql =
      "SELECT fo.id AS id, fo.d_move AS d_move, CAST(fo.volume AS REAL) AS volume, CAST(fo.amount AS REAL) AS amount,"
      " n.address AS nozzle_address, d.name AS dispenser_name, p.name AS product_name, c.name AS client_name,"
      " (CASE WHEN fo.card_id IS NOT NULL OR fo.contract_product_id IS NOT NULL THEN 1 ELSE 0 END) AS is_contract" +
      from +
      " LEFT JOIN dispensers d ON d.id = n.dispenser_id LEFT JOIN products p ON p.id = oi.product_id"
      " LEFT JOIN clients c ON c.id = o.client_id" +
      where + " ORDER BY fo.d_move " + (sorts_ascending(filter.sort_dir) ? "ASC" : "DESC") +
      " NULLS LAST LIMIT ? OFFSET ?";
  values.emplace_back(static_cast<std::int64_t>(page.size));
  values.emplace_back(static_cast<std::int64_t>(page.offset));
  FuelingOrderDetailPage reply;
  reply.items = DORVANT_TRY((read_all<records::FuelingOrderDetailRow>(
      conn, BuiltStatement{std::move(sql), std::move(values)},
      [](const database::Rows& rows) -> Result<records::FuelingOrderDetailRow> {
        records::FuelingOrderDetailRow r;
        r.id = DORVANT_TRY(from_db(column<std::string>(rows, "id")));
        r.d_move = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "d_move")));
        r.volume = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "volume"))));
        r.amount = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "amount"))));
        r.nozzle_address = DORVANT_TRY(from_db(column<std::optional<std::int32_t>>(rows, "nozzle_address")));
        r.dispenser_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "dispenser_name")));
        r.product_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "product_name")));
        r.client_name = DORVANT_TRY(from_db(column<std::optional<std::string>>(rows, "client_name")));
        r.is_contract = DORVANT_TRY(from_db(column<std::int64_t>(rows, "is_contract"))) != 0;
        return r;
      })));
  set_page_numbers(reply, page, filter.rows, count);
  return reply;
}

// Sums the fueling's own volume and amount next to the count and cost of its order line, per
// nozzle, so the two pairs can be compared. Either bound may be absent. Without bounds, fuelings
// that have no d_move are summed too; one bound is enough to exclude them, since a comparison with
// NULL is not true.
Result<std::vector<records::NozzleSummaryTotals>> summary_totals_by_nozzle(const database::Conn& conn,
                                                                           const std::optional<types::UtcTime>& start,
                                                                           const std::optional<types::UtcTime>& end) {
  std::string sql =
      "SELECT fo.nozzle_id, SUM(fo.volume) AS fo_volume, SUM(fo.amount) AS fo_amount, SUM(oi.count) AS oi_volume,"
      " SUM(oi.cost) AS oi_amount FROM fueling_order fo JOIN order_items oi ON oi.id = fo.order_item_id"
      " WHERE fo.deleted_at IS NULL AND oi.deleted_at IS NULL";
  std::vector<Value> values;
  if (start) {
    sql += " AND fo.d_move >= ?";
    values.emplace_back(*start);
  }
  if (end) {
    sql += " AND fo.d_move <= ?";
    values.emplace_back(*end);
  }
  sql += " GROUP BY fo.nozzle_id";
  return read_all<records::NozzleSummaryTotals>(
      conn, BuiltStatement{std::move(sql), std::move(values)},
      [](const database::Rows& rows) -> Result<records::NozzleSummaryTotals> {
        records::NozzleSummaryTotals t;
        // Read by position, because the first column has no alias and SQLite guarantees column
        // names just for those given with AS. The indexes 0 to 4 must follow the SELECT list.
        t.nozzle_id = DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "nozzle_id")));
        const auto sum = [&](int index, std::string_view name) -> Result<Decimal> {
          const auto v =
              DORVANT_TRY(from_db(database::FieldReader<std::optional<double>>::read(rows.stmt(), index, name)));
          // SUM gives NULL when a group holds nothing but NULLs, and that reads as zero. A value
          // with no decimal form ends the report with an error here, whereas real_decimal in the
          // other reports would turn it into 0.
          if (!v) return Decimal();
          const auto d = database::decimal_from_real(*v);
          if (!d) return std::unexpected(database::to_app_error(database::conversion_error(*v)));
          return *d;
        };
        t.fo_volume = DORVANT_TRY(sum(1, "fo_volume"));
        t.fo_amount = DORVANT_TRY(sum(2, "fo_amount"));
        t.oi_volume = DORVANT_TRY(sum(3, "oi_volume"));
        t.oi_amount = DORVANT_TRY(sum(4, "oi_amount"));
        return t;
      });
}

// Gives one row per tax name, largest total first, for Sale and SaleDispenser orders by d_move
// alone. An order with three lines under one tax counts once in that row, and an order with two
// taxes counts in both rows, so the order counts must not be added up. The rate is a plain average
// over the tax rows, not weighted by value: rates 10, 10 and 20 give about 13.33.
Result<std::vector<records::TaxReportRow>> tax_report(const database::Conn& conn,
                                                      const records::TaxReportFilter& filter) {
  BuiltStatement statement{
      "SELECT t.name AS tax_name, SUM(t.value) AS total_value, COUNT(DISTINCT o.id) AS orders_count,"
      " AVG(t.rate) AS rate FROM order_item_taxes t JOIN order_items oi ON oi.id = t.order_item_id"
      " JOIN orders o ON o.id = oi.order_id WHERE o.deleted_at IS NULL AND oi.deleted_at IS NULL"
      " AND o.order_type IN ('Sale','SaleDispenser') AND o.d_move >= ? AND o.d_move <= ?"
      " GROUP BY t.name ORDER BY total_value DESC",
      {time_bound(filter.dateFrom), time_bound(filter.dateTo)}};
  return read_all<records::TaxReportRow>(
      conn, statement, [](const database::Rows& rows) -> Result<records::TaxReportRow> {
        records::TaxReportRow r;
        r.taxName = DORVANT_TRY(from_db(column<std::string>(rows, "tax_name")));
        r.totalValue = real_decimal(DORVANT_TRY(from_db(column<double>(rows, "total_value"))));
        r.ordersCount = DORVANT_TRY(from_db(column<std::int64_t>(rows, "orders_count")));
        r.rate = DORVANT_TRY(from_db(column<std::optional<double>>(rows, "rate")));
        return r;
      });
}

}  // namespace dorvant::repositories
