// The order store on a station of 100 000 orders (1 000 a day over 100 days), each with two
// lines (a fuel line with its tax and fuelling order, a goods line) and a payment:
//   - BM_MovementReportOneDay: the movement report of one day (a page of 25 orders with their
//     relations, the count and the six totals statements);
//   - BM_FuelingLinesPage: one page of 25 fuelling lines, newest first, with the totals over all;
//   - BM_InsertOrderThroughStore / BM_InsertOrderRawSqlite: one complete order (the order, three
//     lines with a tax each, a payment, the products' balances) in one transaction, through the
//     store and as the same writes with raw prepared statements; the counter `ratio` of the store
//     run is its time per order over the raw run's in the same process (goal: at most 1.5).
// Before the timings the program prints the query plans of the one-day report and stops with an
// error when one of them scans the whole `orders` table.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "usecases/orders/order_store_creation.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "repositories/orders/order_item_repository.hpp"
#include "repositories/reports/order_report_repository.hpp"
#include "repositories/orders/order_repository.hpp"
#include "repositories/orders/payment_repository.hpp"
#include "migration/migrator.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/ids.hpp"
#include "tests/tools/support/child_process.hpp"

namespace {

namespace database = dorvant::database;
namespace records = dorvant::records;
namespace repo = dorvant::repositories;
using dorvant::testing::TempDir;
using dorvant::types::Decimal;

// The time a write or read of the benches runs at: the system clock, as a till's command reads it.
dorvant::types::UtcTime bench_now() { return dorvant::types::SystemClock::instance().now_utc(); }

// The report bench takes its day number modulo this, so it stays on days that were seeded. Day 99
// falls on 2026-04-16.
constexpr int kDays = 100;
// Also the count the report bench expects for a day. At 80 seconds apart the last order of a day
// starts at 999 * 80 = 79 920 s, or 22:12:00, so a day's orders never spill into the next one.
// Raising this above 1080 would break that.
constexpr int kOrdersPerDay = 1000;

// Turns a day index and a second of that day into the UTC text form the date columns hold. Fields
// are zero-padded and run from year to second, so comparing two texts compares their times. The
// day index must stay below 336, where the month would become 13.
std::string day_time(int day, int second_of_day) {
  char buf[48];
  // Months are cut to 28 days, so each date exists in the calendar without a table of month
  // lengths. Day 42 gives month 1 + 42 / 28 = 2 and day 1 + 42 % 28 = 15, hence 2026-02-15.
  const int month = 1 + day / 28;
  const int mday = 1 + day % 28;
  std::snprintf(buf, sizeof buf, "2026-%02d-%02dT%02d:%02d:%02d+00:00", month, mday, second_of_day / 3600,
                second_of_day / 60 % 60, second_of_day % 60);
  return buf;
}

// A migrated and seeded database in its own temporary directory, with the store on top and the two
// products as the repository loads them. A null `store` is the sign that setup failed, and
// ready_station tests for it.
struct Station {
  TempDir dir;
  std::shared_ptr<database::DataStore> store;
  records::ProductEntity fuel, goods;

  // Each step needs the one before: the migration creates the tables the seed fills, and the
  // products can be loaded once their rows are committed. An early return leaves `store` null.
  Station() {
    auto pool = database::ConnectionPool::connect(database::database_url(dir.path() / "station.db"));
    if (!pool) return;
    auto lease = (*pool)->acquire();
    if (!lease || !dorvant::migration::run_pending(lease->db())) return;
    seed(lease->db());
    store = std::make_shared<database::DataStore>(*pool, std::nullopt);
    // Loading through the repository gives the entities the sale price that priced_line multiplies
    // by. The price rows start on 2025-01-01, so the clock passed here must be later than that.
    auto products = repo::load_products_by_ids(database::Conn(lease->db()), {"p-fuel", "p-goods"}, bench_now());
    if (!products) {
      store.reset();
      return;
    }
    // `at` throws when the id was not loaded, so a missing product ends the run here and not in a
    // later bench.
    fuel = products->at("p-fuel");
    goods = products->at("p-goods");
  }

  // Writes 100 000 orders, each with two lines, one tax, one fuelling order and one payment, 600
  // 000 rows in total. Figures that are the same for each order stand in the SQL text, so the loop
  // binds what differs.
  static void seed(SQLite::Database& db) {
    // One transaction around the whole seed spares a commit per row. Leaving the scope without
    // `commit` rolls everything back.
    SQLite::Transaction tx(db);
    db.exec(
        "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
        "device_id, created_at, updated_at, deleted_at, version) VALUES "
        "('p-fuel', 'AI-92', 'AI-92', 'FuelLiquid', 'u', 'b1', 'a1', '0', 'g', 'd', 'x', 'x', NULL, 1),"
        "('p-goods', 'Oil', 'Oil', 'Product', 'u', 'b2', 'a2', '0', 'g', 'd', 'x', 'x', NULL, 1)");
    db.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('pr1', 'p-fuel', '2025-01-01T00:00:00+00:00', '12500', 'Sale', 'd', 'x', 'x', "
        "NULL, 1), ('pr2', 'p-goods', '2025-01-01T00:00:00+00:00', '50000', 'Sale', 'd', 'x', 'x', NULL, 1)");
    db.exec(
        "INSERT INTO taxes (id, name, short_name, rate, is_inclusive, d_begin, order_type, device_id, created_at, "
        "updated_at, deleted_at, version) VALUES ('t1', 'VAT', 'VAT', '12', 0, '2025-01-01T00:00:00+00:00', 'Sale', "
        "'d', 'x', 'x', NULL, 1)");
    db.exec("INSERT INTO tax_to_product (tax_id, product_id) VALUES ('t1', 'p-fuel'), ('t1', 'p-goods')");
    // The order's sum is that of its two lines: fuel 20 * 12500 = 250000 plus 12 % tax 30000 gives
    // 280000, and the goods line adds 50000, hence 330000. Change a line's figures below and this
    // text and the payment's must follow.
    SQLite::Statement order(db,
                            "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, device_id, created_at, "
                            "updated_at, version, d_received) VALUES (?, ?, ?, ?, '330000', '30000', 'till', 'x', 'x', "
                            "1, NULL)");
    SQLite::Statement item(db,
                           "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, "
                           "created_at, updated_at, deleted_at, version) VALUES (?, ?, ?, ?, ?, '0', ?, ?, 'x', 'x', "
                           "NULL, 1)");
    SQLite::Statement tax(db,
                          "INSERT INTO order_item_taxes (id, order_item_id, name, value, rate) VALUES (?, ?, "
                          "'VAT', '30000', '12')");
    SQLite::Statement fo(db,
                         "INSERT INTO fueling_order (id, title, d_created, d_move, order_item_id, nozzle_id, "
                         "preset_volume, preset_amount, volume, amount, preset_type, fueling_type, unit_price, "
                         "created_at, updated_at, version) VALUES (?, 'AI-92', ?, ?, ?, 'n1', '20', '250000', '20', "
                         "'250000', 'Volume', 'Regular', '12500', 'x', 'x', 1)");
    SQLite::Statement pay(db,
                          "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", ticket, "
                          "data, created_at, updated_at, version) VALUES (?, ?, 'Cash', '330000', 0, '', '', '', 'x', "
                          "'x', 1)");
    // A stepped statement must be reset before SQLite accepts new bindings for it, so each run
    // ends ready for the next row.
    auto run = [](SQLite::Statement& s) {
      s.exec();
      s.reset();
    };
    // Picked by `n % 7`, and SaleDispenser stands twice, so it gets two orders in seven. Of a
    // day's 1000 orders it has 286, the next four types 143 each and WriteOff 142.
    const char* types[] = {"SaleDispenser", "SaleDispenser", "Sale", "Income", "Outcome", "Returns", "WriteOff"};
    for (int day = 0; day < kDays; ++day) {
      for (int n = 0; n < kOrdersPerDay; ++n) {
        const std::string id = "o" + std::to_string(day) + "-" + std::to_string(n);
        const std::string when = day_time(day, n * 80);
        order.bind(1, id);
        order.bind(2, types[n % 7]);
        order.bind(3, when);
        order.bind(4, when);
        run(order);
        for (int k = 0; k < 2; ++k) {
          // The line's id extends the order's, and the tax and fuelling ids extend the line's:
          // order `o3-17` has lines `o3-17-0` and `o3-17-1`, and tax `o3-17-0-t`. This keeps ids
          // unique without a generator.
          const std::string line = id + "-" + std::to_string(k);
          item.bind(1, line);
          item.bind(2, id);
          item.bind(3, k == 0 ? "p-fuel" : "p-goods");
          item.bind(4, k == 0 ? "20" : "1");
          item.bind(5, k == 0 ? "12500" : "50000");
          item.bind(6, k == 0 ? "280000" : "50000");
          item.bind(7, k == 0 ? "30000" : "0");
          run(item);
          if (k == 0) {
            // SQLiteCpp's `bind` copies the text, so a temporary string may be gone by the time
            // the statement runs.
            tax.bind(1, line + "-t");
            tax.bind(2, line);
            run(tax);
            fo.bind(1, line + "-f");
            fo.bind(2, when);
            fo.bind(3, when);
            fo.bind(4, line);
            run(fo);
          }
        }
        pay.bind(1, id + "-p");
        pay.bind(2, id);
        run(pay);
      }
    }
    tx.commit();
    // Gives the query planner statistics on the filled tables. The plans checked before the report
    // timing, and the timings themselves, depend on them, so this comes after the rows are in.
    db.exec("ANALYZE");
  }

  // The three lines of a benchmark order: 20 l of fuel, one and two of goods.
  std::array<std::pair<const records::ProductEntity*, const char*>, 3> order_lines() const {
    // The pointers lead into this station's own members, so the array must not outlive the
    // station. Both insert benches loop over it, which keeps their orders alike.
    return {{{&fuel, "20"}, {&goods, "1"}, {&goods, "2"}}};
  }

  // Built on first use and never deleted, so the benches of this program share one seeding. The
  // insert benches add their orders to the same database, so it grows as they run.
  static Station& shared() {
    static auto* s = new Station();
    return *s;
  }
};

// The shared station, or none after the run was marked skipped.
Station* ready_station(benchmark::State& state) {
  auto& station = Station::shared();
  if (station.store) return &station;
  // Marks the run as failed; the null returned next tells the bench to leave before it touches the
  // store.
  state.SkipWithError("no station");
  return nullptr;
}

// The first page of 25 orders for one seeded day. The bounds run from 00:00:00 to 23:59:59 (second
// 86399), and the day's first order lies exactly on the lower one, so the expected count of 1000
// needs that bound included.
repo::MovementReportRequest one_day(int day) {
  repo::MovementReportRequest request;
  request.rows = 25;
  request.page = 1;
  request.sort_field = records::OrderColumn::DMove;
  request.filters.d_move = records::DateRange{*database::datetime_from_text(day_time(day, 0)),
                                              *database::datetime_from_text(day_time(day, 86399))};
  return request;
}

// Prints the plans of the one-day report; false when one of them reads every row of `orders`.
bool plans_avoid_full_scans(Station& station) {
  auto lease = station.store->acquire();
  bool ok = true;
  // Day 42 stands for all days here, as the bounds are bound values and the SQL text is what the
  // planner works on.
  for (const auto& statement : repo::movement_report_statements(one_day(42))) {
    SQLite::Statement explain(lease->db(), "EXPLAIN QUERY PLAN " + statement.sql);
    // The binds count from 0 and SQLite's parameters from 1, hence `i + 1`.
    for (std::size_t i = 0; i < statement.binds.size(); ++i) {
      const auto& v = statement.binds[i];
      // Each value is tried as text, integer and time in turn. One that holds nothing is left
      // unbound, which SQLite reads as NULL.
      if (const auto* t = v.as<std::string>(); t && *t)
        explain.bind(static_cast<int>(i + 1), **t);
      else if (const auto* n = v.as<std::int64_t>(); n && *n)
        explain.bind(static_cast<int>(i + 1), static_cast<std::int64_t>(**n));
      else if (const auto* d = v.as<dorvant::types::UtcTime>(); d && *d)
        explain.bind(static_cast<int>(i + 1), database::datetime_to_text(**d));
    }
    std::printf("plan: %.110s...\n", statement.sql.c_str());
    while (explain.executeStep()) {
      // Column 3 of an EXPLAIN QUERY PLAN row is the readable step, such as "SEARCH orders USING
      // INDEX ...".
      const std::string detail = explain.getColumn(3).getString();
      std::printf("    %s\n", detail.c_str());
      // `rfind` from position 0 is a starts-with test. A step "SCAN orders USING INDEX ..." fails
      // too, since it still walks all entries, while "SEARCH orders ..." passes. The loop goes on
      // after a failure so that the remaining plans are printed as well.
      if (detail.rfind("SCAN orders", 0) == 0) ok = false;
    }
  }
  return ok;
}

void BM_MovementReportOneDay(benchmark::State& state) {
  auto* ready = ready_station(state);
  if (!ready) return;
  auto& station = *ready;
  // The framework calls this function several times while it settles the number of iterations. The
  // static keeps the first verdict, so the plans are read and printed once, outside the timed
  // loop.
  static const bool plans_ok = plans_avoid_full_scans(station);
  if (!plans_ok) {
    state.SkipWithError("a one-day plan scans the whole orders table");
    return;
  }
  int day = 0;
  for (auto _ : state) {
    // Moving on a day per iteration keeps the loop from asking for the same rows again and again;
    // after day 99 it starts over at day 0.
    auto report = repo::movement_report_totals(*station.store, one_day(day++ % kDays), bench_now());
    // A wrong count means the report did not see the seeded day, and its time would say nothing.
    // Orders from the raw insert bench have a NULL `d_move` and so fall outside each day.
    if (!report || report->count != kOrdersPerDay) {
      state.SkipWithError("report failed");
      return;
    }
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_MovementReportOneDay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FuelingLinesPage(benchmark::State& state) {
  auto* ready = ready_station(state);
  if (!ready) return;
  auto& station = *ready;
  repo::FuelingLinesRequest request;
  request.rows = 25;
  request.sort_field = records::FuelingOrderColumn::DCreated;
  request.sort_order = records::SortOrder::Desc;
  std::uint64_t page = 1;
  for (auto _ : state) {
    request.page = page++ % 200 + 1;
    auto lines = repo::get_fueling_order_items_paged(*station.store, request, bench_now());
    if (!lines || lines->items.size() != 25) {
      state.SkipWithError("page failed");
      return;
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_FuelingLinesPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds per order of the raw run, for the ratio of the store run.
double g_raw_seconds_per_order = 0;

// Prices a line with 12 % tax on top and no discount. Fuel: 20 * 12500 = 250000, tax 30000, final
// cost 280000. Both insert benches call it inside their timed loops, so its cost weighs on both
// sides of the ratio.
records::OrderItemEntity priced_line(const records::ProductEntity& product, const std::string& order_id,
                                     const char* count) {
  records::OrderItemEntity line;
  line.order_id = order_id;
  line.product = product;
  line.count = *Decimal::parse(count);
  line.price = product.sale_price;
  line.base_price = product.sale_price;
  line.cost = line.count * line.price;
  // The tax is taken from the cost before tax, so this must come before the tax is added to `cost`
  // below.
  line.tax = (line.cost * Decimal(12) / Decimal(100)).round(2, dorvant::types::RoundingMode::HalfEven);
  line.taxes.push_back({std::nullopt, "", "VAT", line.tax, Decimal(12)});
  line.cost += line.tax;
  return line;
}

// The floor for the store's insert. One connection is held and the statements are prepared before
// the clock starts, so the loop pays for ids, pricing, binding and stepping alone.
void BM_InsertOrderRawSqlite(benchmark::State& state) {
  auto* ready = ready_station(state);
  if (!ready) return;
  auto& station = *ready;
  auto lease = station.store->acquire();
  auto& db = lease->db();
  SQLite::Statement order(db,
                          "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, discard, client_id, "
                          "contract_id, contract_car_id, device_id, comment, created_at, updated_at, deleted_at, "
                          "version, d_received, created_by_user_id, moved_by_user_id) VALUES (?, 'Sale', ?, NULL, "
                          "'0', '0', NULL, NULL, NULL, NULL, 'till', NULL, ?, ?, NULL, 1, NULL, NULL, NULL)");
  SQLite::Statement item(db,
                         "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, "
                         "created_at, updated_at, deleted_at, version, base_price) VALUES (?, ?, ?, ?, ?, '0', ?, ?, "
                         "?, ?, NULL, 1, ?)");
  SQLite::Statement tax(db,
                        "INSERT INTO order_item_taxes (id, order_item_id, name, value, rate) VALUES (?, ?, ?, ?, ?)");
  // The store moves each line's product balance by the line's count.
  SQLite::Statement stock(db, "UPDATE products SET balance = balance - ? WHERE id = ?");
  SQLite::Statement pay(db,
                        "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", ticket, "
                        "discard, data, card_id, created_at, updated_at, deleted_at, version) VALUES (?, ?, 'Cash', "
                        "?, 0, '', '', NULL, '', NULL, ?, ?, NULL, 1)");
  auto run = [](SQLite::Statement& s) {
    s.exec();
    s.reset();
  };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // IMMEDIATE takes the write lock at the start and not at the first insert.
    db.exec("BEGIN IMMEDIATE");
    const std::string id = dorvant::types::uuid_v4();
    const std::string now = database::datetime_to_text(bench_now());
    order.bind(1, id);
    order.bind(2, now);
    order.bind(3, now);
    order.bind(4, now);
    run(order);
    for (const auto& [product, count] : station.order_lines()) {
      const auto line = priced_line(*product, id, count);
      const std::string line_id = dorvant::types::uuid_v4();
      item.bind(1, line_id);
      item.bind(2, id);
      item.bind(3, *line.product->id);
      item.bind(4, line.count.to_string());
      item.bind(5, line.price.to_string());
      item.bind(6, line.cost.to_string());
      item.bind(7, line.tax.to_string());
      item.bind(8, now);
      item.bind(9, now);
      item.bind(10, line.base_price->to_string());
      run(item);
      tax.bind(1, dorvant::types::uuid_v4());
      tax.bind(2, line_id);
      tax.bind(3, line.taxes[0].name);
      tax.bind(4, line.taxes[0].value.to_string());
      tax.bind(5, line.taxes[0].rate->to_string());
      run(tax);
      // The count is bound as text; SQLite turns both sides of the subtraction into numbers, so
      // '0' less '20' gives -20.
      stock.bind(1, line.count.to_string());
      stock.bind(2, *line.product->id);
      run(stock);
    }
    pay.bind(1, dorvant::types::uuid_v4());
    pay.bind(2, id);
    pay.bind(3, "392000");
    pay.bind(4, now);
    pay.bind(5, now);
    run(pay);
    db.exec("COMMIT");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  // Each call overwrites the value, so the store run sees that of the last raw run, which comes
  // after the framework's shorter trial runs.
  g_raw_seconds_per_order = spent.count() / static_cast<double>(state.iterations());
}
// Must be registered before the store's insert: benches run in this order, and the ratio there
// needs the raw time to be known.
BENCHMARK(BM_InsertOrderRawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Writes the same kinds of rows as the raw run, with the connection, the transaction and the
// statements left to the store. Times itself the same way, by wall clock over the whole loop, so
// that the two figures can be divided.
void BM_InsertOrderThroughStore(benchmark::State& state) {
  auto* ready = ready_station(state);
  if (!ready) return;
  auto& station = *ready;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto stored = station.store->in_transaction([&](SQLite::Database& tx) -> dorvant::types::Result<void> {
      const database::Conn conn(tx);
      const auto now = bench_now();
      // The order's id and creation time are set here; the lines and the payment below take them
      // from the order, so it must be inserted first.
      const auto order = dorvant::usecases::new_order_entity("till", records::OrderType::Sale, now);
      DORVANT_TRY(repo::insert_order(conn, order));
      for (const auto& [product, count] : station.order_lines())
        DORVANT_TRY(repo::save_order_item(conn, priced_line(*product, *order.id, count), now));
      records::PaymentEntity cash;
      cash.summ = *Decimal::parse("392000");
      cash.created_at = order.created_at;
      DORVANT_TRY(repo::insert_payment(conn, *order.id, cash, order.created_at));
      return {};
    });
    if (!stored) {
      state.SkipWithError("insert failed");
      return;
    }
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  // Zero means the raw bench has not run, for instance when a filter left it out, and then no
  // ratio is shown. With 180 µs here and 120 µs raw the counter reads 1.5.
  if (g_raw_seconds_per_order > 0)
    state.counters["ratio"] = spent.count() / static_cast<double>(state.iterations()) / g_raw_seconds_per_order;
}
BENCHMARK(BM_InsertOrderThroughStore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
