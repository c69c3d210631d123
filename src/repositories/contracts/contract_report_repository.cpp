/*
 * Builds two reports on fleet contracts: one row of totals per live contract, and the list of
 * order lines of one contract. The contract report loads quotas, payments, pours, clients and
 * signing amounts up front as maps and joins them in memory by id, so the number of these loads
 * does not grow with the contracts. Its date range limits the dispensed figures alone; payments,
 * debt and limits are as they stand now. The contract report reads its totals leniently, while the
 * operations list passes read failures on to the caller.
 */
#include "repositories/contracts/contract_report_repository.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "database/statement_exec.hpp"
#include "database/statement_value.hpp"
#include "repositories/contracts/contract_product_repository.hpp"
#include "repositories/contracts/contract_repository.hpp"
#include "repositories/db_result.hpp"
#include "repositories/orders/order_sql.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_format.hpp"
#include "repositories/time_bound.hpp"

namespace dorvant::repositories {

using database::Value;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// One row per contract for contract sales through a dispenser, both date bounds included. An order
// without d_move fails the comparisons and is left out. The join repeats an order for each of its
// lines, hence the DISTINCT: one order with lines costing 30 and 20 gives a sum of 50 and one
// operation.
constexpr std::string_view kDispensedSql =
    "SELECT o.contract_id, SUM(oi.cost) AS dispensed_sum, SUM(oi.count) AS dispensed_count,\n"
    "       COUNT(DISTINCT o.id) AS operations_count\n"
    "  FROM orders o\n"
    "  JOIN order_items oi ON oi.order_id = o.id\n"
    " WHERE o.order_type = 'ContractSaleDispenser'\n"
    "   AND o.deleted_at IS NULL\n"
    "   AND oi.deleted_at IS NULL\n"
    "   AND o.contract_id IS NOT NULL\n"
    "   AND o.d_move >= ?\n"
    "   AND o.d_move <= ?\n"
    " GROUP BY o.contract_id";

// Takes order lines of any order type and any date, newest first, using the creation time where
// d_move is null. The left joins keep lines whose product or car row is absent, and names of
// deleted cars and products still show, as those tables are not filtered. The casts give the
// amounts one numeric type however they are stored.
constexpr std::string_view kOperationsSql =
    "SELECT o.id AS order_id, oi.id AS order_item_id, COALESCE(o.d_move, o.d_created) AS date,\n"
    "       o.order_type AS order_type, cc.name AS car_name, p.name AS product_name,\n"
    "       CAST(oi.count AS REAL) AS count, CAST(oi.price AS REAL) AS price,\n"
    "       CAST(oi.discount AS REAL) AS discount, CAST(oi.cost AS REAL) AS cost, CAST(oi.tax AS REAL) AS tax\n"
    "  FROM order_items oi\n"
    "  JOIN orders o ON o.id = oi.order_id\n"
    "  LEFT JOIN products p ON p.id = oi.product_id\n"
    "  LEFT JOIN contract_cars cc ON cc.id = o.contract_car_id\n"
    " WHERE o.contract_id = ?\n"
    "   AND o.deleted_at IS NULL\n"
    "   AND oi.deleted_at IS NULL\n"
    " ORDER BY COALESCE(o.d_move, o.d_created) DESC";

struct Dispensed {
  Decimal sum;
  Decimal count;
  std::int64_t operations = 0;
};

// Lenient readers of report columns: whatever cannot be read is the default.
std::string text_or_empty(const database::Rows& rows, int column) {
  // Two layers are checked: the outer one is a failed read, the inner one a NULL column. Both give
  // an empty string.
  auto v = database::FieldReader<std::optional<std::string>>::read(rows.stmt(), column, "");
  return v && *v ? std::move(**v) : std::string();
}

// SQL sums arrive as doubles and are brought back to Decimal here. A failed read, a NULL and a
// double that does not convert all count as zero.
Decimal real_or_zero(const database::Rows& rows, int column) {
  auto v = database::FieldReader<std::optional<double>>::read(rows.stmt(), column, "");
  if (!v || !*v) return Decimal();
  return types::decimal_from_f64(**v).value_or(Decimal());
}

// Sums the live payments of all contracts in one pass. The amounts are added here as Decimal
// because SQL SUM over text would work in floating point and could be off in the last digits.
Result<std::map<std::string, Decimal, std::less<>>> paid_totals(const database::Conn& conn) {
  const database::BuiltStatement sql{"SELECT contract_id, summ FROM contract_payments WHERE deleted_at IS NULL", {}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, sql)));
  std::map<std::string, Decimal, std::less<>> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    auto& total = out[text_or_empty(rows, 0)];
    total = total + order_sql::parse_decimal_text(text_or_empty(rows, 1)).value_or(Decimal());
  }
  return out;
}

Result<std::map<std::string, Dispensed, std::less<>>> dispensed_totals(const database::Conn& conn,
                                                                       std::string_view from, std::string_view to) {
  // The bounds are bound in the order of the placeholders, lower first; swapped, the range would
  // normally match nothing.
  const database::BuiltStatement sql{std::string(kDispensedSql), {time_bound(from), time_bound(to)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, sql)));
  std::map<std::string, Dispensed, std::less<>> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    // GROUP BY gives one row per contract, so the values are assigned and not accumulated.
    auto& d = out[text_or_empty(rows, 0)];
    d.sum = real_or_zero(rows, 1);
    d.count = real_or_zero(rows, 2);
    auto n = database::FieldReader<std::optional<std::int64_t>>::read(rows.stmt(), 3, "operations_count");
    d.operations = n && *n ? **n : 0;
  }
  return out;
}

// Floors a difference at zero, so that an overpaid contract shows no negative debt and a debt
// shows no negative excess.
Decimal report_max_zero(const Decimal& d) { return d.is_negative() ? Decimal() : d; }

}  // namespace

Result<std::vector<records::ContractReportRow>> contract_report(const database::Conn& conn, std::string_view date_from,
                                                                std::string_view date_to, const types::UtcTime& now) {
  auto contracts = DORVANT_TRY(find_live_contract_rows(conn));
  std::vector<records::ContractReportRow> out;
  if (contracts.empty()) return out;
  std::vector<std::string> ids;
  std::vector<std::string> client_ids;
  for (const auto& c : contracts) {
    ids.push_back(c.id);
    // A contract without a client is skipped here and keeps the default clientName in its row.
    if (!c.client_id.empty()) client_ids.push_back(c.client_id);
  }
  const auto quotas = DORVANT_TRY(find_contract_products(conn, ids, now));
  const auto paid = DORVANT_TRY(paid_totals(conn));
  const auto dispensed = DORVANT_TRY(dispensed_totals(conn, date_from, date_to));
  const auto clients = DORVANT_TRY(find_clients_by_ids(conn, client_ids, false));
  const auto signing = DORVANT_TRY(find_contract_signing_amounts(conn, ids));

  out.reserve(contracts.size());
  for (const auto& c : contracts) {
    records::ContractReportRow r;
    r.contractId = c.id;
    r.contractName = c.contract_name;
    if (const auto found = clients.find(c.client_id); found != clients.end()) r.clientName = found->second.name;
    r.status = c.status;
    r.dBegin = types::format_row_time(c.d_begin);
    r.dEnd = types::format_row_time(c.d_end);
    r.signedAt = c.signed_at;
    const auto own_quotas = quotas.find(c.id);
    // The amount its current quotas call for; a contract without quotas is priced from an empty
    // list.
    const Decimal required = required_contract_amount(
        c, own_quotas != quotas.end() ? own_quotas->second : std::vector<records::ContractProductEntity>{});
    if (const auto found = paid.find(c.id); found != paid.end()) r.totalPaid = found->second;
    // A signed contract is held at what was paid for it, never at what is left of its quotas.
    r.contractPrice = contract_price_in_force(c, r.totalPaid).value_or(required);
    // A price of 1000 with 600 paid leaves a debt of 400; with 1200 paid the debt is 0.
    r.paymentDebt = report_max_zero(r.contractPrice - r.totalPaid);
    // The amount the excess is measured against. Before activation it is what the quotas require
    // now: 1200 paid against 1000 gives 200. For an active contract it is the amount recorded at
    // signing, because its quotas shrink as fuel is poured and would make the excess grow. If no
    // signing amount is found, it stays empty and paymentExcess keeps its default.
    std::optional<Decimal> needed;
    if (c.status != "Active") {
      needed = required;
    } else if (const auto found = signing.find(c.id); found != signing.end()) {
      needed = found->second.required;
    }
    if (needed) r.paymentExcess = report_max_zero(r.totalPaid - *needed);
    r.limitAmount = contract_money(c.limit_amount).value_or(Decimal());
    r.limitSpent = order_sql::parse_decimal_text(c.limit_spent).value_or(Decimal());
    r.limitReserved = order_sql::parse_decimal_text(c.limit_reserved).value_or(Decimal());
    // Reserved money counts as used: a limit of 1000 with 700 spent and 200 reserved leaves 100,
    // and with 400 reserved it shows 0, not -100.
    r.limitRemaining = report_max_zero(r.limitAmount - r.limitSpent - r.limitReserved);
    // A contract without pours in the range has no entry and keeps the default figures, but its
    // row still appears in the report.
    if (const auto found = dispensed.find(c.id); found != dispensed.end()) {
      r.dispensedSum = found->second.sum;
      r.dispensedCount = found->second.count;
      r.operationsCount = found->second.operations;
    }
    out.push_back(std::move(r));
  }
  // Largest dispensed sum first, then by name. The stable sort leaves contracts equal in both in
  // the order they were read.
  std::stable_sort(out.begin(), out.end(),
                   [](const records::ContractReportRow& a, const records::ContractReportRow& b) {
                     if (a.dispensedSum != b.dispensedSum) return b.dispensedSum < a.dispensedSum;
                     return a.contractName < b.contractName;
                   });
  return out;
}

Result<std::vector<records::ContractOperationRow>> contract_operations(const database::Conn& conn,
                                                                       std::string_view contract_id) {
  const database::BuiltStatement sql{std::string(kOperationsSql), {Value(contract_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, sql)));
  // Columns are found by their SQL alias, so an alias in kOperationsSql and the name used below
  // must change together.
  const auto column = [&rows](std::string_view name) { return rows.column_index(name); };
  const auto text = [&](std::string_view name) {
    return from_db(database::FieldReader<std::string>::read(rows.stmt(), column(name), name));
  };
  const auto optional_text = [&](std::string_view name) {
    return from_db(database::FieldReader<std::optional<std::string>>::read(rows.stmt(), column(name), name));
  };
  // A value that cannot be read as a double fails the whole list; one that reads but does not
  // convert to Decimal becomes zero.
  const auto amount = [&](std::string_view name) -> Result<Decimal> {
    const double v = DORVANT_TRY(from_db(database::FieldReader<double>::read(rows.stmt(), column(name), name)));
    return types::decimal_from_f64(v).value_or(Decimal());
  };
  std::vector<records::ContractOperationRow> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    records::ContractOperationRow r;
    r.orderId = DORVANT_TRY(text("order_id"));
    r.orderItemId = DORVANT_TRY(text("order_item_id"));
    r.date = DORVANT_TRY(text("date"));
    r.orderType = DORVANT_TRY(text("order_type"));
    // Stays optional, as an order need not name a car, while a missing product name on the next
    // line becomes an empty string.
    r.carName = DORVANT_TRY(optional_text("car_name"));
    r.productName = DORVANT_TRY(optional_text("product_name")).value_or(std::string());
    r.count = DORVANT_TRY(amount("count"));
    r.price = DORVANT_TRY(amount("price"));
    r.discount = DORVANT_TRY(amount("discount"));
    r.cost = DORVANT_TRY(amount("cost"));
    r.tax = DORVANT_TRY(amount("tax"));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace dorvant::repositories
