/*
 * Runs one query for the order lines of a period and folds them in C++ into one record per product
 * group. A line finds its group's record through a hash map of positions, adds its cost to the sum
 * its order type selects and raises the line count. The list is sorted after the last line,
 * because sorting makes the map's positions stale.
 */
#include "repositories/reports/category_report_repository.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

namespace {

// The line rows of the report; the sums are made in C++ so decimal text adds up exactly.
constexpr std::string_view kLinesSql = R"(
            SELECT
                g.id        AS group_id,
                g.name      AS group_name,
                o.order_type AS order_type,
                oi.cost     AS cost
            FROM order_items oi
            JOIN products p ON p.id = oi.product_id
            JOIN groups g   ON g.id = p.group_id
            JOIN orders o   ON o.id = oi.order_id
            WHERE o.deleted_at IS NULL
              AND oi.deleted_at IS NULL
              AND o.d_move IS NOT NULL
              AND COALESCE(o.d_received, o.d_move) >= ?
              AND COALESCE(o.d_received, o.d_move) <= ?
        )";

// The sum a line of this order type feeds, or none.
types::Decimal* sum_of(records::CategoryReportRow& row, std::string_view order_type) {
  // A type matched by none of these, such as ContractSaleDispenser, gives null; the caller then
  // counts the line without adding its cost. The pointer leads into the row, so use it before the
  // list of rows grows.
  if (order_type == "Income") return &row.incomeSum;
  if (order_type == "Sale" || order_type == "SaleDispenser") return &row.saleSum;
  if (order_type == "Returns") return &row.returnsSum;
  if (order_type == "Outcome") return &row.outcomeSum;
  if (order_type == "WriteOff") return &row.writeoffSum;
  return nullptr;
}

}  // namespace

types::Result<std::vector<records::CategoryReportRow>> category_report(const database::Conn& conn,
                                                                       std::string_view date_from,
                                                                       std::string_view date_to) {
  using database::FieldReader;
  // A named local, because bound texts are not copied and must outlive the rows being read.
  const database::BuiltStatement statement{std::string(kLinesSql), {time_bound(date_from), time_bound(date_to)}};
  auto lines = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<records::CategoryReportRow> out;
  std::unordered_map<std::string, std::size_t> slot;  // by group id and name
  while (DORVANT_TRY(from_db(lines.next()))) {
    auto* stmt = lines.stmt();
    auto id = DORVANT_TRY(from_db(FieldReader<std::string>::read(stmt, 0, "group_id")));
    auto name = DORVANT_TRY(from_db(FieldReader<std::string>::read(stmt, 1, "group_name")));
    const auto type = DORVANT_TRY(from_db(FieldReader<std::string>::read(stmt, 2, "order_type")));
    const auto cost = DORVANT_TRY(from_db(FieldReader<types::Decimal>::read(stmt, 3, "cost")));
    // The zero byte keeps id "a" with name "bc" apart from id "ab" with name "c". The key takes
    // copies, since a fresh record takes over both strings below.
    std::string key = id;
    key.push_back('\0');
    key += name;
    // Positions stay valid when push_back moves the records, which pointers would not. A new key
    // gets the current size, the place the push below fills; for a known key emplace changes
    // nothing.
    auto [it, fresh] = slot.emplace(std::move(key), out.size());
    if (fresh) {
      records::CategoryReportRow row;
      row.groupId = std::move(id);
      row.groupName = std::move(name);
      out.push_back(std::move(row));
    }
    auto& row = out[it->second];
    if (auto* sum = sum_of(row, type)) *sum = *sum + cost;
    ++row.itemsCount;
  }
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.saleSum > b.saleSum; });
  return out;
}

}  // namespace dorvant::repositories
