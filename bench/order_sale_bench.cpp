// A complete shop sale: open a sale order, add three products, pay and close it.
//   - through the headless runner, one command at a time as the till sends them: sales per second
//     and the p50 / p99 of one whole sale;
//   - beside it, in the same run, raw prepared SQLite doing the same row writes (order, three
//     lines, totals, payment, move, balances, change records) in the same five transactions a sale
//     commits, on a connection set up as the core's pool sets up its own (WAL, synchronous FULL).
// `ratio` = headless rate / raw rate (goal: at least 1/3).
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "database/connection_pool.hpp"
#include "migration/migrator.hpp"
#include "shared/types/ids.hpp"
#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "bench-admin-pw";
constexpr const char* kStamp = "'2026-01-01T00:00:00+00:00'";
const char* const kProducts[] = {"bench-p1", "bench-p2", "bench-p3"};  // prices 1, 2, 3

void seed_products(SQLite::Database& db) {
  int price = 1;
  for (const char* id : kProducts) {
    const std::string p(id);
    db.exec(
        "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
        "device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
        p + "', '" + p + "', '" + p + "', 'Product', 'u1', 'bc-" + p + "', 'art-" + p + "', '0', 'g1', 'dev', " +
        kStamp + ", " + kStamp + ", NULL, 1)");
    db.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('" +
        p + "-sale', '" + p + "', '2025-01-01T00:00:00+00:00', '" + std::to_string(price++) + "', 'Sale', 'dev', " +
        kStamp + ", " + kStamp + ", NULL, 1)");
  }
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

// The text of "data":"…" in a reply line.
std::string data_text(const std::string& line) {
  const std::string key = "\"data\":\"";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  const auto end = line.find('"', at + key.size());
  return line.substr(at + key.size(), end - at - key.size());
}

struct HeadlessTill {
  TempDir dir;
  ChildProcess runner = dorvant::testing::start_headless_runner(
      dir.path(), {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", kAdminPassword}});

  std::optional<std::string> ask(const std::string& line) {
    runner.write(line + "\n");
    return runner.read_line(30s);
  }
  bool ok(const std::string& line) {
    auto reply = ask(line);
    return reply && reply->find("\"error\":null") != std::string::npos;
  }
  bool start() {
    for (int i = 0; i < 600; ++i) {
      auto line = ask(R"({"cmd":"is_login"})");
      if (!line) return false;
      if (line->find("app_starting") == std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    SQLite::Database db((dir.path() / "station" / "korvane_station.db").string(), SQLite::OPEN_READWRITE);
    seed_products(db);
    return ok(std::string(R"({"cmd":"login","args":{"params":{"username":"admin","password":")") + kAdminPassword +
              R"("}}})");
  }
  bool sale() {
    const auto opened = ask(R"({"cmd":"add_sale_order","args":{"params":{"id":null}}})");
    const auto id = opened ? data_text(*opened) : std::string();
    if (id.empty()) return false;
    for (const char* product : kProducts) {
      if (!ok(R"({"cmd":"add_item_to_order","args":{"params":{"order_id":")" + id + R"(","product_id":")" + product +
              R"(","count":1}}})"))
        return false;
    }
    return ok(
        R"({"cmd":"close_active_order","args":{"params":{"order_id":")" + id +
        R"(","payments":[{"payment_type":"Cash","summ":6,"delivery":0,"transaction":"","ticket":"","data":""}]}}})");
  }
};

// The same rows a sale writes, with prepared statements on one connection.
struct RawTill {
  TempDir dir;
  SQLite::Database db{(dir.path() / "raw.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
  std::unique_ptr<SQLite::Statement> order, line, totals, payment, move, balance, queue;

  bool start() {
    // The pool's own settings (WAL, synchronous FULL): the same durability as the core's commits.
    if (!dorvant::database::after_connect_pragma(db, {})) return false;
    if (!dorvant::migration::run_pending(db)) return false;
    seed_products(db);
    order = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO orders (id, order_type, d_created, summ, tax, device_id, created_at, updated_at, version) "
        "VALUES (?, 'Sale', ?, '0', '0', 'dev', ?, ?, 1)");
    line = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, created_at, "
        "updated_at, version, base_price) VALUES (?, ?, ?, 1, ?, 0, ?, 0, ?, ?, 1, ?)");
    totals = std::make_unique<SQLite::Statement>(
        db,
        "UPDATE orders SET summ = (SELECT SUM(cost) FROM order_items WHERE order_id = ?1 AND deleted_at IS NULL), "
        "tax = 0, updated_at = ?2, version = version + 1 WHERE id = ?1");
    payment = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", ticket, data, "
        "created_at, updated_at, version) VALUES (?, ?, 'Cash', 6, 0, '', '', '', ?, ?, 1)");
    move = std::make_unique<SQLite::Statement>(db, "UPDATE orders SET d_move = ?2 WHERE id = ?1");
    balance = std::make_unique<SQLite::Statement>(
        db, "UPDATE products SET balance = (SELECT -SUM(count) FROM order_items WHERE product_id = ?1) WHERE id = ?1");
    queue = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) "
        "VALUES (?, ?, 'upsert', '{}', 1, ?, 0, ?)");
    return true;
  }
  static void run(SQLite::Statement& s) {
    s.exec();
    s.reset();
    s.clearBindings();
  }
  void queued(const std::string& type, const std::string& id, const std::string& now) {
    queue->bind(1, type);
    queue->bind(2, id);
    queue->bind(3, now);
    queue->bind(4, now);
    run(*queue);
  }
  void sale() {
    const std::string now = "2026-06-01T10:00:00.123+00:00";
    const auto id = dorvant::types::uuid_v4();
    {
      SQLite::Transaction tx(db);
      order->bind(1, id);
      order->bind(2, now);
      order->bind(3, now);
      order->bind(4, now);
      run(*order);
      queued("orders", id, now);
      tx.commit();
    }
    int price = 1;
    for (const char* product : kProducts) {
      SQLite::Transaction tx(db);
      const auto line_id = dorvant::types::uuid_v4();
      line->bind(1, line_id);
      line->bind(2, id);
      line->bind(3, product);
      line->bind(4, price);
      line->bind(5, price);
      line->bind(6, now);
      line->bind(7, now);
      line->bind(8, std::to_string(price++));
      run(*line);
      totals->bind(1, id);
      totals->bind(2, now);
      run(*totals);
      balance->bind(1, product);
      run(*balance);
      tx.commit();
    }
    SQLite::Transaction tx(db);
    const auto payment_id = dorvant::types::uuid_v4();
    payment->bind(1, payment_id);
    payment->bind(2, id);
    payment->bind(3, now);
    payment->bind(4, now);
    run(*payment);
    move->bind(1, id);
    move->bind(2, now);
    run(*move);
    for (const char* product : kProducts) {
      balance->bind(1, product);
      run(*balance);
    }
    queued("orders", id, now);
    for (int i = 0; i < 3; ++i) queued("order_items", id + std::to_string(i), now);
    queued("payments", payment_id, now);
    tx.commit();
  }
};

// Both tills in one run: `sales` sales on each, alternating blocks of 10.
void BM_ShopSaleHeadlessVsRaw(benchmark::State& state) {
  HeadlessTill headless;
  RawTill raw;
  if (!headless.start() || !raw.start()) {
    state.SkipWithError("a till did not start");
    return;
  }
  std::vector<double> headless_ms;
  double headless_s = 0, raw_s = 0;
  std::int64_t sales = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      const auto start = Clock::now();
      if (!headless.sale()) {
        state.SkipWithError("a headless sale failed");
        return;
      }
      const std::chrono::duration<double> took = Clock::now() - start;
      headless_s += took.count();
      headless_ms.push_back(took.count() * 1000);
    }
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) raw.sale();
    raw_s += std::chrono::duration<double>(Clock::now() - start).count();
    sales += 10;
  }
  const double headless_rate = static_cast<double>(sales) / headless_s;
  const double raw_rate = static_cast<double>(sales) / raw_s;
  state.counters["headless_sales_per_s"] = headless_rate;
  state.counters["raw_sales_per_s"] = raw_rate;
  state.counters["ratio"] = headless_rate / raw_rate;
  state.counters["p50_ms"] = percentile(headless_ms, 0.50);
  state.counters["p99_ms"] = percentile(headless_ms, 0.99);
  headless.runner.close_stdin();
  headless.runner.wait_exit(30s);
}
BENCHMARK(BM_ShopSaleHeadlessVsRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
