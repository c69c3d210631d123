#pragma once
// products.balance moved by each change of the order lines it counts, at the cost of the lines
// a write touches, not of the product's whole history (a fuel grade gathers some 300 000 lines
// a year). The figure is the one `recalc_product_balance` computes (the signed quantity of every
// counted line, summed as exact decimals); that full recompute stays as the repair and check
// path (a product's save, `calc_all_product_balance`).
//
// Every write of lines and order rows moves the balances itself, in the writer's transaction
// (the order store) or beside each applied item (rows received from the central server): it
// reads what the lines it touches count before and after its statements and adds the
// difference to the stored balance of each product concerned.
//
//   DORVANT_TRY(following_balances(conn, CountedLines::of_order(id), [&]() -> Result<void> {
//     return mark_the_order_deleted(...);
//   }));
//
// A line counts as in the full recompute: its row and its order's row live, its order found,
// an Income order only once posted; Income and Returns lines add, every other type subtracts.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"

namespace dorvant::sync {

// The SQL of the counting rule over "order_items" joined to "orders": the signed quantity of a
// line, and the conditions under which it counts.
inline constexpr std::string_view kSignedLineCountSql =
    "CASE WHEN \"orders\".\"order_type\" IN ('Income', 'Returns') THEN \"order_items\".\"count\" ELSE "
    "\"order_items\".\"count\" * -1 END";
inline constexpr std::string_view kCountedLineSql =
    "\"orders\".\"deleted_at\" IS NULL AND \"order_items\".\"deleted_at\" IS NULL AND (\"orders\".\"order_type\" <> "
    "'Income' OR \"orders\".\"d_move\" IS NOT NULL)";

// The lines whose counted quantities a write may change: one order's, one line, or one product's.
struct CountedLines {
  enum class Scope { Order, Line, Product };
  Scope scope;
  std::string id;
  static CountedLines of_order(std::string_view order_id) { return {Scope::Order, std::string(order_id)}; }
  static CountedLines of_line(std::string_view line_id) { return {Scope::Line, std::string(line_id)}; }
  static CountedLines of_product(std::string_view product_id) { return {Scope::Product, std::string(product_id)}; }
};

// What the lines count, summed by product id (ascending); products with no counted line absent.
using CountedByProduct = std::vector<std::pair<std::string, types::Decimal>>;

[[nodiscard]] types::Result<CountedByProduct> count_lines(const database::Conn& conn, const CountedLines& lines);

// Adds `after` − `before` of each product to its stored balance; nothing else of the products
// row changes (updated_at, version) and nothing is queued. A product id no row has is passed over.
[[nodiscard]] types::Result<void> move_balances(const database::Conn& conn, const CountedByProduct& before,
                                                const CountedByProduct& after);

// A product's stored balance (none when no row has the id), and its balance set to what its
// counted lines add up to (0 without any).
[[nodiscard]] types::Result<std::optional<types::Decimal>> stored_balance(const database::Conn& conn,
                                                                          std::string_view product_id);
[[nodiscard]] types::Result<void> recount_balance(const database::Conn& conn, std::string_view product_id);
[[nodiscard]] types::Result<void> store_balance(const database::Conn& conn, std::string_view product_id,
                                                const types::Decimal& balance);

// Runs `write` (a received products row, which carries a `balance` of its own) and leaves the
// stored balance as the till's lines have made it: the figure it had before the write, or for a
// product new to the till what its counted lines add up to. A balance is never taken from a row:
// the row's figure is what its sender's lines counted when it was sent (the till's own earlier
// push coming back, another till's edit made without the latest sales).
template <class Write>
auto keeping_balance(const database::Conn& conn, std::string_view product_id, Write&& write) -> decltype(write()) {
  const auto before = DORVANT_TRY(stored_balance(conn, product_id));
  auto done = write();
  if (!done) return done;
  if (before)
    DORVANT_TRY(store_balance(conn, product_id, *before));
  else
    DORVANT_TRY(recount_balance(conn, product_id));
  return done;
}

// Runs `write` (which returns a types::Result) between two countings of the lines and moves the
// balances by the difference; a failure of the write comes back as it is.
template <class Write>
auto following_balances(const database::Conn& conn, const CountedLines& lines, Write&& write) -> decltype(write()) {
  const auto before = DORVANT_TRY(count_lines(conn, lines));
  auto done = write();
  if (!done) return done;
  const auto after = DORVANT_TRY(count_lines(conn, lines));
  DORVANT_TRY(move_balances(conn, before, after));
  return done;
}

}  // namespace dorvant::sync
