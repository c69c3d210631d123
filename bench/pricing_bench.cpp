// Order-line pricing and the sold-lines report.
//   - BM_PriceLine: build_order_line for a product with an inclusive and an exclusive tax and
//     three candidate discounts (two of its own, one of its group), then recalc_order_line after
//     the count changes: lines priced per second by the pure core (its diagnostic line goes to
//     a discarded standard output while the loop runs).
//   - BM_SoldLinesPage: one page of 50 sold lines with the count and totals over every matching
//     line, on a station database holding 1 000 000 lines of 200 000 moved orders over 30 days;
//     the argument is the period in days (1 or 30). The query plans are printed once.
// Floors: the line's figures in scaled integers, and the page's own statements caught once and
// stepped as raw prepared statements; the ratios are printed after the table.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "usecases/pricing/line_pricing.hpp"
#include "database/connection_pool.hpp"
#include "database/data_store.hpp"
#include "database/sqlite_url.hpp"
#include "database/statement_exec.hpp"
#include "repositories/reports/line_report_repository.hpp"
#include "migration/migrator.hpp"
#include "ratio_report.hpp"
#include "statement_replay.hpp"
#include "tests/tools/support/child_process.hpp"

namespace {

namespace database = dorvant::database;
namespace records = dorvant::records;
namespace repo = dorvant::repositories;
using dorvant::types::Decimal;

// Meant for literals in this file: the parse result is taken without a check, so the text must be
// a valid decimal.
Decimal D(const char* text) { return *Decimal::parse(text); }

// A discount bounded by volume that applies to the two sale types. The bounds used below are 20, 0
// and 5, and both counts priced, 31.457 and 42.105, lie above them, so each discount stays a
// candidate.
records::DiscountEntity discount(const char* id, const char* name, records::DiscountUnitType unit, const char* value,
                                 const char* bound) {
  records::DiscountEntity d;
  d.id = id;
  d.name = name;
  d.discount_unit_type = unit;
  d.discount_bound_type = records::DiscountBoundType::Volume;
  d.value = D(value);
  d.bound = D(bound);
  d.only_above_bound = true;
  d.order_types = {records::OrderType::Sale, records::OrderType::SaleDispenser};
  return d;
}

// Standard output goes to /dev/null for the scope's life.
class DiscardStdout {
 public:
  // Works on file descriptor 1, so it catches `printf` and `std::cout` alike. Both are flushed
  // first, or text written earlier would end up in /dev/null.
  DiscardStdout() {
    std::fflush(stdout);
    std::cout.flush();
    // A second descriptor for the real output, kept so the destructor can put it back.
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // Descriptor 1 now refers to /dev/null by itself, so this one is no longer needed.
    close(null);
  }
  ~DiscardStdout() {
    // Text still buffered from the scope must go out while descriptor 1 is /dev/null; after the
    // next line it would reach the real output.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  DiscardStdout(const DiscardStdout&) = delete;
  DiscardStdout& operator=(const DiscardStdout&) = delete;

 private:
  int saved_ = -1;
};

void BM_PriceLine(benchmark::State& state) {
  records::ProductEntity product;
  product.id = "p-ai92";
  product.name = "AI-92";
  product.sale_price = D("12500.00");
  records::TaxEntity vat;
  vat.short_name = "VAT";
  vat.rate = D("12");
  vat.is_inclusive = true;
  // Starts as a copy of the first tax, so name, rate and inclusiveness must each be set again
  // below.
  records::TaxEntity fee = vat;
  fee.short_name = "FEE";
  fee.rate = D("1.5");
  fee.is_inclusive = false;
  product.taxes = {vat, fee};
  product.discounts = {discount("d1", "Volume 20+", records::DiscountUnitType::MoneyPrice, "150", "20"),
                       discount("d2", "Every 10th", records::DiscountUnitType::Count, "10", "0")};
  records::GroupEntity group;
  group.discounts = {discount("d3", "Fuel 3 %", records::DiscountUnitType::Percent, "3", "5")};
  product.group = group;

  // Lives until the function returns, after the loop. The framework prints its results later, so
  // they are not lost.
  const DiscardStdout quiet;
  std::int64_t lines = 0;
  for (auto _ : state) {
    auto line = dorvant::usecases::build_order_line(product, std::nullopt, D("31.457"), "order-1",
                                                    records::OrderType::SaleDispenser);
    // The new count makes the line's figures stale, and the recalculation has to derive cost,
    // discount and taxes again.
    line.count = D("42.105");
    dorvant::usecases::recalc_order_line(line, records::OrderType::SaleDispenser);
    benchmark::DoNotOptimize(line);
    // One line built and one recalculated per iteration count as two priced lines.
    lines += 2;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PriceLine)->Unit(benchmark::kMicrosecond);

// 128-bit products, as the decimal type itself widens them.
__extension__ typedef __int128 Int128;

// Floor of a priced line: the same figures in scaled integers (count in thousandths, money in
// hundredths): cost, the best of the three discounts, the inclusive tax taken out of the cost and
// the exclusive fee added, rounded half even; twice, as the measured loop prices the line twice.
std::int64_t round_div(Int128 value, std::int64_t by) {
  // Rounds half to even: 5 / 2 leaves an exact half and an even quotient, so it stays 2, while 7 /
  // 2 goes from 3 up to 4. `value` must not be negative, since a negative remainder would never
  // round, and `by` must be positive.
  Int128 q = value / by;
  const Int128 r = value % by;
  if (r * 2 > by || (r * 2 == by && (q & 1))) ++q;
  return static_cast<std::int64_t>(q);
}

// Example with 31457 thousandths at 1250000 hundredths: cost 39321250; the discounts are 471855,
// 3750000 and 1179638, so the second wins and net is 35571250. The tax inside it is 3811205, and
// the fee on the rest is 476401. The discounts do not add up; the largest is taken.
std::int64_t floor_line(std::int64_t count_milli, std::int64_t price_cents) {
  // Thousandths times hundredths is 1000 times too large for hundredths, hence the division. The
  // product is widened to 128 bits first so it can't overflow.
  const std::int64_t cost = round_div(static_cast<Int128>(count_milli) * price_cents, 1000);
  std::int64_t discount = 0;
  // 15000 is the 150 per unit of the first discount in hundredths, and 20'000 its bound of 20 in
  // thousandths.
  if (count_milli >= 20'000) discount = std::max(discount, round_div(static_cast<Int128>(count_milli) * 15000, 1000));
  // The integer division counts full tens, and each gives one unit free: 31457 / 10'000 = 3 units,
  // 42105 gives 4.
  if (count_milli >= 10'000)
    discount = std::max(discount, round_div(static_cast<Int128>(count_milli / 10'000) * price_cents, 1));
  if (count_milli >= 5'000) discount = std::max(discount, round_div(static_cast<Int128>(cost) * 3, 100));
  const std::int64_t net = cost - discount;
  // The price already contains this 12 % tax, so its share is 12 parts of 112 and not 12 of 100.
  const std::int64_t vat = round_div(static_cast<Int128>(net) * 12, 112);
  // The 1.5 % fee is reckoned on the net amount without the inclusive tax; 15 / 1000 keeps the
  // rate in integers.
  const std::int64_t fee = round_div(static_cast<Int128>(net - vat) * 15, 1000);
  return net + fee + vat;
}

// Prices the same two counts as the measured loop: 31'457 and 31'457 + 10'648 = 42'105.
void BM_PriceLineFloor(benchmark::State& state) {
  std::int64_t count_milli = 31'457;
  std::int64_t price_cents = 1'250'000;
  for (auto _ : state) {
    // Makes the compiler treat the inputs as unknown on each pass. Otherwise it could work out
    // both results in advance and leave an empty loop.
    benchmark::DoNotOptimize(count_milli);
    benchmark::DoNotOptimize(price_cents);
    benchmark::DoNotOptimize(floor_line(count_milli, price_cents));
    benchmark::DoNotOptimize(floor_line(count_milli + 10'648, price_cents));
  }
}
BENCHMARK(BM_PriceLineFloor)->Unit(benchmark::kMicrosecond);

constexpr int kOrders = 200000;
// With 200 000 orders this gives 1 000 000 lines. The product is computed as `int`, which it fits.
constexpr int kLinesPerOrder = 5;
constexpr std::int64_t kStart = 1'780'000'000;  // the first order's creation, seconds
// The last order is created 199 999 * 13 = 2 599 987 s after the first, a little past 30 full
// days, so it falls into the last of the 31 shifts seeded below.
constexpr std::int64_t kStep = 13;              // seconds between orders: 30 days for 200 000

// The report's bounds are made here while the seeded rows get their text from SQLite's strftime.
// Both must have the same form, because the plan queries compare them as text.
std::string stamp(std::int64_t seconds) {
  return database::datetime_to_text(*dorvant::types::UtcTime::from_unix(seconds));
}

// The station of the report benchmark, seeded once for the program.
struct Station {
  dorvant::testing::TempDir dir;
  std::shared_ptr<database::DataStore> store;
  // Empty when setup succeeded. Test this and not `store`, which is already set when a migration
  // fails.
  std::string error;

  // Fills the database inside SQLite itself: recursive queries count up `i`, and each row's values
  // are derived from it. The data is therefore the same on each run, and no row is bound from C++.
  Station() {
    auto pool = database::ConnectionPool::connect(database::database_url(dir.path() / "station.db"));
    if (!pool) {
      error = "no database";
      return;
    }
    store = std::make_shared<database::DataStore>(*pool, std::nullopt);
    auto lease = store->acquire();
    if (!lease || !dorvant::migration::run_pending(lease->db())) {
      error = "migration failed";
      return;
    }
    auto& db = lease->db();
    db.exec("BEGIN");
    db.exec(
        "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, version) "
        "VALUES ('u1', 'Litre', 'l', 'd', '', '', 1);"
        "INSERT INTO \"groups\" (id, group_type, name, device_id, created_at, updated_at, version) "
        "VALUES ('g1', 'Product', 'Fuel', 'd', '', '', 1)");
    // The recursion starts at 0 and stops at 49, giving products p0 to p49, the ids that `i % 50`
    // picks for the lines.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
        "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
        "device_id, created_at, updated_at, version) SELECT 'p' || i, 'Product ' || i, 'P' || i, 'Product', 'u1', "
        "'b' || i, 'a' || i, 0, 'g1', 'd', '', '', 1 FROM n");
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
        "INSERT INTO clients (id, client_type, name, name_short, login, password, device_id, created_at, updated_at, "
        "version) SELECT 'c' || i, 'Juridical', 'Client ' || i, 'C' || i, 'l' || i, '', 'd', '', '', 1 FROM n");
    db.exec(
        "INSERT INTO users (id, full_name, username, password, phone_number, device_id, created_at, updated_at, "
        "version) VALUES ('su', 'Shift User', 'shift', '', '', 'd', '', '', 1)");
    // One shift a day.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
        "INSERT INTO shifts (id, d_open, data_open, user_open_id, d_close, device_id, created_at, updated_at, version) "
        "SELECT 's' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', " +
        std::to_string(kStart) + " + i * 86400, 'unixepoch'), '[]', 'su', strftime('%Y-%m-%dT%H:%M:%S+00:00', " +
        std::to_string(kStart) + " + i * 86400 + 86399, 'unixepoch'), 'd', '', '', 1 FROM n");
    // A piece of SQL, not a value: SQLite evaluates it for each `i`, so order 2 is created 26
    // seconds after the first.
    const std::string created = "strftime('%Y-%m-%dT%H:%M:%S+00:00', " + std::to_string(kStart) + " + i * " +
                                std::to_string(kStep) + ", 'unixepoch')";
    // Each order is moved 60 seconds after its creation.
    const std::string moved = "strftime('%Y-%m-%dT%H:%M:%S+00:00', " + std::to_string(kStart) + " + i * " +
                              std::to_string(kStep) + " + 60, 'unixepoch')";
    // Four order types take turns. Each tenth order also has `d_received`, set to its creation
    // time, so a date taken as COALESCE(d_received, d_move) is 60 seconds earlier for it. Each
    // third order has a client; the rest have NULL.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kOrders - 1) +
            ") INSERT INTO orders (id, order_type, d_created, d_move, d_received, summ, tax, client_id, device_id, "
            "comment, created_at, updated_at, version) SELECT 'o' || i, CASE i % 4 WHEN 0 THEN 'SaleDispenser' "
            "WHEN 1 THEN 'Sale' WHEN 2 THEN 'Income' ELSE 'Returns' END, " +
            created + ", " + moved + ", CASE WHEN i % 10 = 0 THEN " + created +
            " END, 0, 0, CASE WHEN i % 3 = 0 THEN 'c' || (i % 100) END, 'd', NULL, '', '', 1 FROM n");
    db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kOrders * kLinesPerOrder - 1) +
            ") INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
            "updated_at) SELECT 'i' || i, 'o' || (i / " +
            std::to_string(kLinesPerOrder) +
            "), 'p' || (i % 50), 1 + (i % 37) * 0.5, 1000 + (i % 13) * 250, (i % 7) * 10, "
            "(1 + (i % 37) * 0.5) * (1000 + (i % 13) * 250) - (i % 7) * 10, 0, '', '' FROM n");
    db.exec("COMMIT");
    // The planner's statistics are gathered after the load, so that the plans fit the full tables.
    db.exec("ANALYZE");
  }

  // Seeding a million lines is slow, so it happens at the first call and later calls get the same
  // station. It is never deleted.
  static Station& shared() {
    static Station* station = new Station();
    return *station;
  }
};

// For one day the period is the eleventh of the data, ending a second before the next begins. From
// 30 days on it runs from the first order to 31 days later, past the last one, so the whole data
// set falls inside.
records::OrderItemDetailPagedFilter period(std::int64_t days) {
  records::OrderItemDetailPagedFilter f;
  f.date_from = stamp(kStart + 10 * 86400);
  f.date_to = stamp(kStart + 10 * 86400 + days * 86400 - 1);
  if (days >= 30) {
    f.date_from = stamp(kStart);
    f.date_to = stamp(kStart + 31 * 86400);
  }
  // Page 3 of 50 rows skips 100, the same as the OFFSET 100 in print_plans.
  f.page = 3;
  f.rows = 50;
  f.sort_field = "d_move";
  f.sort_dir = "desc";
  return f;
}

// Shows how SQLite would run the count with a total and one sorted page. The queries are written
// out here in place of the repository's own, so a change to the joins or the date rule there has
// to be repeated here. Later calls return at once.
void print_plans(SQLite::Database& db, const records::OrderItemDetailPagedFilter& f) {
  static bool printed = false;
  if (printed) return;
  printed = true;
  const std::string where =
      " FROM order_items oi JOIN products p ON p.id = oi.product_id LEFT JOIN units u ON u.id = p.unit_id"
      " LEFT JOIN \"groups\" g ON g.id = p.group_id JOIN orders o ON o.id = oi.order_id"
      " LEFT JOIN clients c ON c.id = o.client_id WHERE o.deleted_at IS NULL AND oi.deleted_at IS NULL"
      " AND o.d_move IS NOT NULL AND COALESCE(o.d_received, o.d_move) >= '" +
      f.date_from + "' AND COALESCE(o.d_received, o.d_move) <= '" + f.date_to + "'";
  for (const auto& sql :
       {"SELECT COUNT(*), SUM(CAST(oi.cost AS REAL))" + where,
        "SELECT oi.id" + where + " ORDER BY COALESCE(o.d_received, o.d_move) DESC NULLS LAST LIMIT 50 OFFSET 100"}) {
    SQLite::Statement plan(db, "EXPLAIN QUERY PLAN " + sql);
    // Plans go to standard error, apart from the result table on standard output.
    std::cerr << "plan:";
    while (plan.executeStep()) std::cerr << "\n  " << plan.getColumn(3).getString();
    std::cerr << "\n";
  }
}

// One page of sold lines through the repository; with `floor`, its statements caught once and
// stepped again as raw prepared statements instead.
void sold_lines_page(benchmark::State& state, bool floor) {
  auto& station = Station::shared();
  if (!station.error.empty()) {
    state.SkipWithError(station.error.c_str());
    return;
  }
  const auto filter = period(state.range(0));
  auto lease = station.store->acquire();
  const database::Conn conn(lease->db());
  if (floor) {
    // Runs the page once before the loop and keeps its statements, so the loop times their
    // stepping without the repository's work around them.
    auto replay = dorvant::bench::StatementReplay::capture(
        lease->db(), [&] { benchmark::DoNotOptimize(repo::order_items_detail_page(conn, filter)); });
    for (auto _ : state) benchmark::DoNotOptimize(replay.run());
    return;
  }
  // Stands before the loop, where the framework's timer has not started yet.
  print_plans(lease->db(), filter);
  std::uint32_t matching = 0;
  for (auto _ : state) {
    auto page = repo::order_items_detail_page(conn, filter);
    // The chosen periods hold far more than three pages, so a page that is not full means a fault
    // in the query or the data.
    if (!page || page->items.size() != 50) {
      state.SkipWithError("page failed");
      return;
    }
    matching = page->count;
    benchmark::DoNotOptimize(page);
  }
  // Shown beside the time because the count and totals run over all matching lines, not over the
  // 50 returned.
  state.counters["matching_lines"] = matching;
}

void BM_SoldLinesPage(benchmark::State& state) { sold_lines_page(state, false); }
// The argument reaches the bench as `state.range(0)` and becomes part of its name, as in
// BM_SoldLinesPage/30.
BENCHMARK(BM_SoldLinesPage)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoldLinesPageFloor(benchmark::State& state) { sold_lines_page(state, true); }
BENCHMARK(BM_SoldLinesPageFloor)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Each entry holds a label, the measured bench and its floor. The benches are given by name as
  // text, so renaming one or changing its arguments needs the same change here; the compiler won't
  // notice a mismatch.
  return dorvant::bench::run_with_ratios(argc, argv,
                                         {{"price line", "BM_PriceLine", "BM_PriceLineFloor"},
                                          {"sold lines, 1 day", "BM_SoldLinesPage/1", "BM_SoldLinesPageFloor/1"},
                                          {"sold lines, 30 days", "BM_SoldLinesPage/30", "BM_SoldLinesPageFloor/30"}});
}
