// Shop sales on a till set up as a real one: an administrator logged in, an open shift, three
// products (prices 1, 2, 3) with their unit and group, all made through the commands.
//   - BM_ShopSaleHeadlessVsRaw: a complete sale (open a sale order, add the three products, pay
//     and close) through the headless runner, one command at a time as the till sends them:
//     sales per second and the p50 / p99 of one whole sale; beside it, in the same run, raw
//     prepared SQLite doing the same row writes (order, three lines, totals, payment, move, stock
//     balances, change records) in one transaction per sale, on a connection set up as the core's
//     pool sets up its own (WAL, synchronous FULL). Its change records carry the same payloads the
//     runner queued for an order, a line and a payment (taken from the runner's file after one
//     sale), so both sides write rows of the same size. `ratio` = headless rate / raw rate (goal: at
//     least 1/3). `runner_cpu_ms` and `runner_sys_ms` are the runner's own processor time per
//     sale (all of it and the kernel's part): the runner alone, whatever the driver and the raw
//     side do on the same processors, and what a change to the sale path moves first;
//     `raw_cpu_ms` the raw side's (its thread's, the kernel's part in it too), and `cpu_ratio`
//     the one over the other: the work a sale's commands cost beyond their rows, whatever the
//     commits wait for the disk. `raw_five_cpu_ms` is the raw side again committing the same rows
//     as the five commands commit them (the open order's four commits not waiting for the disk,
//     the close's waiting), and `cpu_ratio_five` the runner's over it: what the commands cost
//     beyond their rows and their own commits. The ratios are printed as ratio lines after the
//     table.
//   - BM_AddItemWithPastLines/N: one add_item_to_order through the runner onto an open sale, for
//     a product that already has N lines in closed sales (a busy fuel grade gathers some 300 000
//     a year): the add must cost the same on the first day and after a year.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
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
constexpr int kProductCount = 3;  // prices 1, 2, 3

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5)];
}

// The text of a string member in a reply line ("data":"…" or "id":"…"), the first one found.
std::string member_text(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  const auto end = line.find('"', at + key.size());
  return line.substr(at + key.size(), end - at - key.size());
}

struct HeadlessTill {
  TempDir dir;
  ChildProcess runner = dorvant::testing::start_headless_runner(
      dir.path(), {{"DORVANT_LOG", "error"}, {"DORVANT_ADMIN_PASSWORD", kAdminPassword}});
  std::vector<std::string> products;
  std::string reply_room;  // one string for every reply: the driver allocates nothing per answer

  HeadlessTill() { runner.keep_seen(false); }  // the driver keeps no copy of the replies it reads

  std::optional<std::string> ask(const std::string& line) {
    if (!answer(line)) return std::nullopt;
    return reply_room;
  }
  // Sends one command and reads up to its reply, into reply_room; false when none came.
  bool answer(const std::string& line) {
    runner.write(line + "\n");
    for (;;) {
      if (!runner.read_line(reply_room, 30s)) return false;
      if (reply_room.rfind("{\"event\"", 0) != 0) return true;  // event lines come in between
    }
  }
  bool ok(const std::string& line) { return answer(line) && reply_room.find("\"error\":null") != std::string::npos; }
  std::string saved_id(const std::string& command, const std::string& params) {
    auto reply = ask(R"({"cmd":")" + command + R"(","args":{"params":)" + params + "}}");
    return reply && reply->find("\"error\":null") != std::string::npos ? member_text(*reply, "id") : std::string();
  }
  std::filesystem::path database() const { return dir.path() / "station" / "korvane_station.db"; }

  // The till as a cashier finds it: logged in, a shift open, the catalogue made by the commands.
  bool start() {
    for (int i = 0; i < 600; ++i) {
      auto line = ask(R"({"cmd":"is_login"})");
      if (!line) return false;
      if (line->find("app_starting") == std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    if (!ok(std::string(R"({"cmd":"login","args":{"params":{"username":"admin","password":")") + kAdminPassword +
            R"("}}})"))
      return false;
    const auto unit = saved_id("save_unit", R"({"name":"Штука","short_name":"шт"})");
    const auto group = saved_id("save_group", R"({"group_type":"Product","name":"Магазин","discount_ids":[]})");
    if (unit.empty() || group.empty()) return false;
    for (int i = 1; i <= kProductCount; ++i) {
      const auto n = std::to_string(i);
      const auto id = saved_id("save_product", R"({"id":null,"name":"Товар )" + n + R"(","short_name":"Т)" + n +
                                                   R"(","product_type":"Product",)"
                                                   R"("unit_id":")" +
                                                   unit + R"(","bar_code":"478000000000)" + n + R"(","article":"A)" +
                                                   n + R"(","group_id":")" + group +
                                                   R"(","discount_ids":[],"tax_ids":[],"image_paths":[]})");
      if (id.empty()) return false;
      if (!ok(R"({"cmd":"save_price","args":{"params":{"product_id":")" + id +
              R"(","start_time":"2025-01-01T00:00:00+00:00","value":)" + n + R"(,"price_type":"Sale"}}})"))
        return false;
      products.push_back(id);
    }
    return ok(R"({"cmd":"open_shift","args":{"params":{"data":[]}}})");
  }
  std::string open_sale() {
    const auto opened = ask(R"({"cmd":"add_sale_order","args":{"params":{"id":null}}})");
    return opened ? member_text(*opened, "data") : std::string();
  }
  bool add(const std::string& order, const std::string& product) {
    return ok(R"({"cmd":"add_item_to_order","args":{"params":{"order_id":")" + order + R"(","product_id":")" + product +
              R"(","count":1}}})");
  }
  bool sale() {
    const auto id = open_sale();
    if (id.empty()) return false;
    for (const auto& product : products)
      if (!add(id, product)) return false;
    return ok(
        R"({"cmd":"close_active_order","args":{"params":{"order_id":")" + id +
        R"(","payments":[{"payment_type":"Cash","summ":6,"delivery":0,"transaction":"","ticket":"","data":""}]}}})");
  }
};

// The same rows a sale writes, with prepared statements on one connection, one transaction a sale.
struct RawTill {
  TempDir dir;
  SQLite::Database db{(dir.path() / "raw.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
  std::unique_ptr<SQLite::Statement> order, line, totals, payment, move, balance, queue;
  std::vector<std::string> products;
  std::map<std::string, std::string> payloads;  // entity type → a payload the runner queued for one

  // One queued payload of each entity type a sale queues, as the runner wrote it.
  bool take_payloads(const std::filesystem::path& runner_file) {
    SQLite::Database source(runner_file.string(), SQLite::OPEN_READONLY);
    source.exec("PRAGMA busy_timeout = 30000");
    SQLite::Statement last(source, "SELECT data FROM sync_queue WHERE entity_type = ? ORDER BY id DESC LIMIT 1");
    for (const char* type : {"orders", "order_items", "payments"}) {
      last.bind(1, type);
      if (!last.executeStep()) return false;
      payloads[type] = last.getColumn(0).getString();
      last.reset();
    }
    return true;
  }

  bool start() {
    // The pool's own settings (WAL, synchronous FULL): the same durability as the core's commits.
    if (!dorvant::database::after_connect_pragma(db, {})) return false;
    if (!dorvant::migration::run_pending(db)) return false;
    const std::string stamp = "'2026-01-01T00:00:00+00:00'";
    db.exec(
        "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, deleted_at, version) VALUES "
        "('u-1', 'Штука', 'шт', 'dev', " +
        stamp + ", " + stamp + ", NULL, 1)");
    db.exec(
        "INSERT INTO groups (id, group_type, name, device_id, created_at, updated_at, deleted_at, version) VALUES "
        "('g-1', 'Product', 'Магазин', 'dev', " +
        stamp + ", " + stamp + ", NULL, 1)");
    for (int i = 1; i <= kProductCount; ++i) {
      const auto p = "p-" + std::to_string(i);
      db.exec(
          "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
          "device_id, created_at, updated_at, deleted_at, version) VALUES ('" +
          p + "', '" + p + "', '" + p + "', 'Product', 'u-1', 'bc-" + p + "', 'art-" + p + "', '0', 'g-1', 'dev', " +
          stamp + ", " + stamp + ", NULL, 1)");
      products.push_back(p);
    }
    order = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO orders (id, order_type, d_created, summ, tax, device_id, created_at, updated_at, version, "
        "created_by_user_id) VALUES (?, 'Sale', ?, '0', '0', 'dev', ?, ?, 1, 'u-admin')");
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
    move = std::make_unique<SQLite::Statement>(
        db, "UPDATE orders SET d_move = ?2, moved_by_user_id = 'u-admin' WHERE id = ?1");
    balance = std::make_unique<SQLite::Statement>(db, "UPDATE products SET balance = balance - 1 WHERE id = ?1");
    queue = std::make_unique<SQLite::Statement>(
        db,
        "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) "
        "VALUES (?, ?, 'upsert', ?, 1, ?, 0, ?)");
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
    queue->bind(3, payloads[type]);
    queue->bind(4, now);
    queue->bind(5, now);
    run(*queue);
  }
  // How a raw sale commits its rows: in one transaction, or as the till's five commands commit
  // them (the new order, each line with its totals, balance and change record, then the payment
  // and the move with the lines' change records). The open order's commits do not wait for the
  // disk (synchronous NORMAL); the close's does (FULL), as the core's own are made.
  enum class Commits : bool { One, AsTheCommands };
  void sale(Commits commits = Commits::One) {
    const bool five = commits == Commits::AsTheCommands;
    const std::string now = "2026-06-01T10:00:00.123+00:00";
    const auto id = dorvant::types::uuid_v4();
    if (five) db.exec("PRAGMA synchronous = NORMAL");
    std::optional<SQLite::Transaction> tx(std::in_place, db);
    // A command's commit, when the sale commits as the commands do; the close waits for the disk.
    const auto command_done = [&](bool before_close) {
      if (!five) return;
      tx->commit();
      tx.reset();
      if (before_close) db.exec("PRAGMA synchronous = FULL");
      tx.emplace(db);
    };
    order->bind(1, id);
    order->bind(2, now);
    order->bind(3, now);
    order->bind(4, now);
    run(*order);
    queued("orders", id, now);
    command_done(false);
    int price = 1;
    std::vector<std::string> line_ids;
    for (const auto& product : products) {
      line_ids.push_back(dorvant::types::uuid_v4());
      line->bind(1, line_ids.back());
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
      if (five) queued("orders", id, now);
      command_done(line_ids.size() == products.size());
    }
    const auto payment_id = dorvant::types::uuid_v4();
    payment->bind(1, payment_id);
    payment->bind(2, id);
    payment->bind(3, now);
    payment->bind(4, now);
    run(*payment);
    move->bind(1, id);
    move->bind(2, now);
    run(*move);
    queued("orders", id, now);
    for (const auto& line_id : line_ids) queued("order_items", line_id, now);
    queued("payments", payment_id, now);
    tx->commit();
  }
};

// This thread's processor time so far, user and kernel, in milliseconds.
double thread_cpu_ms() {
  timespec at{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
}

// The ratio lines printed after the table (the last run's: the benchmark runs again until its
// time is long enough).
std::vector<std::string>& ratio_lines() {
  static std::vector<std::string> lines;
  return lines;
}

// Both tills in one run: `sales` sales on each, alternating blocks of 10.
void BM_ShopSaleHeadlessVsRaw(benchmark::State& state) {
  HeadlessTill headless;
  RawTill raw;
  if (!headless.start() || !raw.start() || !headless.sale() || !raw.take_payloads(headless.database())) {
    state.SkipWithError("a till did not start");
    return;
  }
  std::vector<double> headless_ms;
  double headless_s = 0, raw_s = 0, raw_cpu_ms = 0, raw_five_cpu_ms = 0;
  std::int64_t sales = 0;
  const auto cpu_before = dorvant::testing::process_cpu_ms(headless.runner.pid());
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
    const double cpu_start = thread_cpu_ms();
    for (int i = 0; i < 10; ++i) raw.sale();
    raw_cpu_ms += thread_cpu_ms() - cpu_start;
    raw_s += std::chrono::duration<double>(Clock::now() - start).count();
    const double five_start = thread_cpu_ms();
    for (int i = 0; i < 10; ++i) raw.sale(RawTill::Commits::AsTheCommands);
    raw_five_cpu_ms += thread_cpu_ms() - five_start;
    sales += 10;
  }
  const auto cpu_after = dorvant::testing::process_cpu_ms(headless.runner.pid());
  const double headless_rate = static_cast<double>(sales) / headless_s;
  const double runner_cpu_ms = (cpu_after.user_ms + cpu_after.system_ms - cpu_before.user_ms - cpu_before.system_ms) /
                               static_cast<double>(sales);
  const double raw_cpu_per_sale = raw_cpu_ms / static_cast<double>(sales);
  const double raw_five_cpu_per_sale = raw_five_cpu_ms / static_cast<double>(sales);
  state.counters["runner_cpu_ms"] = runner_cpu_ms;
  state.counters["raw_cpu_ms"] = raw_cpu_per_sale;
  state.counters["cpu_ratio"] = raw_cpu_per_sale > 0 ? runner_cpu_ms / raw_cpu_per_sale : 0;
  state.counters["raw_five_cpu_ms"] = raw_five_cpu_per_sale;
  state.counters["cpu_ratio_five"] = raw_five_cpu_per_sale > 0 ? runner_cpu_ms / raw_five_cpu_per_sale : 0;
  state.counters["runner_sys_ms"] = (cpu_after.system_ms - cpu_before.system_ms) / static_cast<double>(sales);
  const double raw_rate = static_cast<double>(sales) / raw_s;
  state.counters["headless_sales_per_s"] = headless_rate;
  state.counters["raw_sales_per_s"] = raw_rate;
  state.counters["ratio"] = headless_rate / raw_rate;
  state.counters["p50_ms"] = percentile(headless_ms, 0.50);
  state.counters["p99_ms"] = percentile(headless_ms, 0.99);
  ratio_lines().clear();
  char line[256];
  std::snprintf(line, sizeof line, "ratio shop_sale = headless sale %.3f ms / raw one-transaction sale %.3f ms = %.2f",
                1000 / headless_rate, 1000 / raw_rate, raw_rate / headless_rate);
  ratio_lines().emplace_back(line);
  std::snprintf(line, sizeof line,
                "ratio shop_sale_cpu = runner processor time %.3f ms / raw one-transaction sale's %.3f ms = %.2f",
                runner_cpu_ms, raw_cpu_per_sale, raw_cpu_per_sale > 0 ? runner_cpu_ms / raw_cpu_per_sale : 0);
  ratio_lines().emplace_back(line);
  std::snprintf(line, sizeof line,
                "ratio shop_sale_cpu_five_commits = runner processor time %.3f ms / raw five-commit sale's %.3f ms = "
                "%.2f (the five commits alone: %.2f of the one-transaction sale)",
                runner_cpu_ms, raw_five_cpu_per_sale,
                raw_five_cpu_per_sale > 0 ? runner_cpu_ms / raw_five_cpu_per_sale : 0,
                raw_cpu_per_sale > 0 ? raw_five_cpu_per_sale / raw_cpu_per_sale : 0);
  ratio_lines().emplace_back(line);
  headless.runner.close_stdin();
  headless.runner.wait_exit(30s);
}
BENCHMARK(BM_ShopSaleHeadlessVsRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// `past` closed sales of one line each of the first product, written straight into the till's
// file (as a year of sales would have left them) while the runner waits between commands.
void seed_past_lines(const std::filesystem::path& file, const std::string& product, std::int64_t past) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("PRAGMA busy_timeout = 30000");
  SQLite::Transaction tx(db);
  SQLite::Statement order(db,
                          "INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, device_id, created_at, "
                          "updated_at, version) VALUES (?1, 'Sale', ?2, ?2, 1, 0, 'dev', ?2, ?2, 1)");
  SQLite::Statement line(db,
                         "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax, "
                         "created_at, updated_at, version, base_price) VALUES (?1, ?2, ?3, 1, 1, 0, 1, 0, ?4, ?4, 1, "
                         "'1')");
  const std::string when = "2025-06-01T10:00:00+00:00";
  for (std::int64_t i = 0; i < past; ++i) {
    const auto id = "past-" + std::to_string(i);
    order.bind(1, id);
    order.bind(2, when);
    order.exec();
    order.reset();
    line.bind(1, id + "-line");
    line.bind(2, id);
    line.bind(3, product);
    line.bind(4, when);
    line.exec();
    line.reset();
  }
  tx.commit();
}

void BM_AddItemWithPastLines(benchmark::State& state) {
  HeadlessTill till;
  if (!till.start()) {
    state.SkipWithError("the till did not start");
    return;
  }
  seed_past_lines(till.database(), till.products.front(), state.range(0));
  const auto order = till.open_sale();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!till.add(order, till.products.front())) {
      state.SkipWithError("an add failed");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  till.runner.close_stdin();
  till.runner.wait_exit(30s);
}
BENCHMARK(BM_AddItemWithPastLines)
    ->Arg(0)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& line : ratio_lines()) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
