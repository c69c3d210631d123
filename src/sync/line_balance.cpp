/*
 * Counts signed order lines with one SQL statement per scope, folds them into a list sorted by
 * product id, and applies the differences to products.balance as exact decimals. The before and
 * after lists of following_balances both come from count_lines and meet in move_balances, which
 * depends on their ascending order. No transaction is opened here: a failure part way returns at
 * once and leaves the balances already moved for the caller to roll back.
 */
#include "sync/line_balance.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "database/statement_error.hpp"
#include "database/statement_value.hpp"

namespace dorvant::sync {

using database::Value;
using types::AppError;
using types::Decimal;
template <class T>
using Result = types::Result<T>;

namespace {

// selected_by is spliced into the SQL text, so it must be a column name written in this file; the
// id itself travels through the bound parameter.
std::string counted_lines_select(std::string_view selected_by) {
  return "SELECT \"order_items\".\"product_id\", " + std::string(kSignedLineCountSql) +
         " FROM \"order_items\" INNER JOIN \"orders\" ON \"order_items\".\"order_id\" = \"orders\".\"id\" WHERE " +
         std::string(selected_by) + " = ? AND " + std::string(kCountedLineSql);
}

// Each text is built once, on first use, so the returned reference stays valid for later
// statements.
const std::string& counted_lines_select(CountedLines::Scope scope) {
  static const std::string of_order = counted_lines_select("\"order_items\".\"order_id\"");
  static const std::string of_line = counted_lines_select("\"order_items\".\"id\"");
  static const std::string of_product = counted_lines_select("\"order_items\".\"product_id\"");
  switch (scope) {
    case CountedLines::Scope::Order:
      return of_order;
    case CountedLines::Scope::Line:
      return of_line;
    case CountedLines::Scope::Product:
      break;
  }
  return of_product;
}

// A signed quantity as the full recompute's exact sum reads it; NULL is none.
Result<std::optional<Decimal>> counted_quantity(sqlite3_stmt* stmt, int column) {
  // SQLite picks the type per row: a count stored as text arrives as text on an adding line, but
  // as INTEGER or REAL once multiplied by -1, so one query can mix these cases.
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
      return std::optional<Decimal>();
    case SQLITE_INTEGER:
      return std::optional<Decimal>(Decimal(static_cast<long long>(sqlite3_column_int64(stmt, column))));
    case SQLITE_FLOAT:
      if (auto d = database::decimal_from_real(sqlite3_column_double(stmt, column))) return std::optional<Decimal>(*d);
      break;
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      if (auto d = Decimal::parse(text ? text : "")) return std::optional<Decimal>(*d);
      break;
    }
  }
  return std::unexpected(AppError::Database("a line's count is no decimal"));
}

Result<Decimal> balance_plus(const Decimal& a, const Decimal& b) {
  auto sum = a.checked_add(b);
  if (!sum) return std::unexpected(AppError::Database("a product balance overflows"));
  return *sum;
}

Result<void> move_product_balance(const database::Conn& conn, const std::string& product_id, const Decimal& change) {
  // A zero change costs neither a read nor a write, as when an edit leaves the counted quantity as
  // it was.
  if (change.is_zero()) return {};
  // The new balance is computed here from a value read first, so nothing else may write the row
  // between the two statements.
  const auto stored = DORVANT_TRY(stored_balance(conn, product_id));
  if (!stored) return {};
  return store_balance(conn, product_id, DORVANT_TRY(balance_plus(*stored, change)));
}

}  // namespace

Result<std::optional<Decimal>> stored_balance(const database::Conn& conn, std::string_view product_id) {
  static const std::string read = "SELECT \"balance\" FROM \"products\" WHERE \"id\" = ?";
  const database::BuiltStatement statement{read, {Value(product_id)}};
  auto rows = DORVANT_TRY(database::to_result(database::run(conn, statement)));
  if (!DORVANT_TRY(database::to_result(rows.next()))) return std::optional<Decimal>();
  // A NULL balance reads as 0, which keeps an empty result for a missing row only.
  return std::optional<Decimal>(DORVANT_TRY(counted_quantity(rows.stmt(), 0)).value_or(Decimal()));
}

Result<void> store_balance(const database::Conn& conn, std::string_view product_id, const Decimal& balance) {
  static const std::string write = "UPDATE \"products\" SET \"balance\" = ? WHERE \"id\" = ?";
  const database::BuiltStatement statement{write, {Value(balance), Value(product_id)}};
  DORVANT_TRY(database::to_result(database::execute(conn, statement)));
  return {};
}

Result<void> recount_balance(const database::Conn& conn, std::string_view product_id) {
  // The sum starts at 0 and stays there when no line counts, so a stale balance is overwritten
  // too.
  Decimal sum;
  for (const auto& [id, counted] : DORVANT_TRY(count_lines(conn, CountedLines::of_product(product_id))))
    sum = DORVANT_TRY(balance_plus(sum, counted));
  return store_balance(conn, product_id, sum);
}

// Lines A 2, B -1, A 3 give [(A, 5), (B, -1)].
Result<CountedByProduct> count_lines(const database::Conn& conn, const CountedLines& lines) {
  const database::BuiltStatement statement{counted_lines_select(lines.scope), {Value(lines.id)}};
  auto rows = DORVANT_TRY(database::to_result(database::run(conn, statement)));
  CountedByProduct out;
  while (DORVANT_TRY(database::to_result(rows.next()))) {
    const auto count = DORVANT_TRY(counted_quantity(rows.stmt(), 1));
    // A NULL count adds nothing and creates no entry.
    if (!count) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.stmt(), 0));
    // Copied at once, because SQLite's text pointer does not survive the next step.
    std::string product_id = text ? text : "";
    // Inserting at the lower bound keeps ids ascending and unique without a sort in the SQL.
    const auto at = std::ranges::lower_bound(out, product_id, {}, &CountedByProduct::value_type::first);
    if (at != out.end() && at->first == product_id) {
      at->second = DORVANT_TRY(balance_plus(at->second, *count));
    } else {
      out.emplace(at, std::move(product_id), *count);
    }
  }
  return out;
}

// Merges both lists in one pass: before [(A, 5), (B, 2)] and after [(B, 3), (C, -1)] move A by -5,
// B by +1 and C by -1.
Result<void> move_balances(const database::Conn& conn, const CountedByProduct& before, const CountedByProduct& after) {
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    // The end checks come first so that neither iterator is read past its list. An id found only
    // in before no longer counts, so its whole sum is taken back.
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      DORVANT_TRY(move_product_balance(conn, b->first, -b->second));
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      DORVANT_TRY(move_product_balance(conn, a->first, a->second));
      ++a;
    } else {
      DORVANT_TRY(move_product_balance(conn, a->first, a->second - b->second));
      ++a;
      ++b;
    }
  }
  return {};
}

}  // namespace dorvant::sync
