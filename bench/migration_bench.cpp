// Migration timing: a fresh database through the whole list, and an upgrade
// from position 68 on a database holding 100 000 orders with their items,
// fuelling orders and payments. Peak memory is the process's maximum
// resident set after the runs (the data set is built in a child process).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "migration/migration_list.hpp"
#include "migration/migrator.hpp"
#include "migration/runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace dorvant::migration;

fs::path bench_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "dorvant-mig-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

std::unique_ptr<SQLite::Database> open_db(const fs::path& file) {
  auto db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db->exec("PRAGMA foreign_keys = OFF");
  db->exec("PRAGMA journal_mode = WAL");
  db->exec("PRAGMA synchronous = FULL");
  sqlite3_db_config(db->getHandle(), SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
  return db;
}

void remove_db(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

double peak_rss_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FreshDatabaseAllMigrations(benchmark::State& state) {
  ::setenv("DORVANT_ADMIN_PASSWORD", "bench-admin", 1);
  ::setenv("DORVANT_OPERATOR_PASSWORD", "bench-operator", 1);
  const auto file = bench_folder() / "fresh.db";
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(file);
    auto db = open_db(file);
    state.ResumeTiming();
    auto done = run_pending(*db);
    if (!done) state.SkipWithError(done.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

constexpr int kOrders = 100'000;

// Builds the database at position 68 with the orders, in a child process so
// that building it leaves no trace in this process's memory figures.
fs::path upgrade_template() {
  static const fs::path file = [] {
    const auto path = bench_folder() / "at68.db";
    const pid_t child = ::fork();
    if (child == 0) {
      auto db = open_db(path);
      const auto list = migration_list();
      if (!run_migrations(*db, std::span(list).first(68))) std::_Exit(1);
      SQLite::Transaction tx(*db);
      const std::string n = std::to_string(kOrders);
      db->exec("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n +
               ") INSERT INTO orders (id, order_type, d_created, d_move, summ, tax, device_id) "
               "SELECT 'order-' || i, 'SaleDispenser', '2026-09-01T10:00:00.000Z', "
               "'2026-09-01T10:05:00.000Z', 125000.50, 0, 'device-1' FROM s");
      db->exec(
          "INSERT INTO order_items (id, order_id, product_id, count, price, discount, cost, tax) "
          "SELECT 'item-' || substr(id, 7), id, 'product-1', 10.25, 12195.17, 0, 125000.50, 0 "
          "FROM orders");
      db->exec(
          "INSERT INTO fueling_order (id, title, d_created, d_move, order_item_id, nozzle_id, "
          "preset_volume, preset_amount, volume, amount, preset_type, fueling_type) "
          "SELECT 'fuel-' || substr(id, 6), 'Pour', '2026-09-01T10:00:00.000Z', "
          "'2026-09-01T10:05:00.000Z', id, 'nozzle-1', 10.25, 0, 10.25, 125000.50, 'Volume', "
          "'Regular' FROM order_items");
      db->exec(
          "INSERT INTO payments (id, order_id, payment_type, summ, delivery, \"transaction\", "
          "ticket, data) SELECT 'pay-' || substr(id, 7), id, 'Cash', 125000.50, 0, '', '', '' "
          "FROM orders");
      tx.commit();
      db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return path;
  }();
  return file;
}

void BM_UpgradeFrom68With100kOrders(benchmark::State& state) {
  const auto source = upgrade_template();
  const auto file = bench_folder() / "upgrade.db";
  state.counters["rss_before_MiB"] = peak_rss_mib();
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(file);
    fs::copy_file(source, file);
    auto db = open_db(file);
    state.ResumeTiming();
    auto done = run_pending(*db);
    if (!done) state.SkipWithError(done.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

BENCHMARK(BM_FreshDatabaseAllMigrations)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpgradeFrom68With100kOrders)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return 0;
}
