// Migration timing: a fresh database through the whole list, and an upgrade
// from position 68 on a database holding 100 000 orders with their items,
// fuelling orders and payments. Peak memory is the process's maximum
// resident set after the runs (the data set is built in a child process). The floor of both is
// the final schema written at once with the rows copied into it; the ratios are printed after
// the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "migration/migration_list.hpp"
#include "migration/migrator.hpp"
#include "migration/runner.hpp"
#include "ratio_report.hpp"
#include "statement_replay.hpp"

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

// A fresh copy of `source` at `file`, opened.
std::unique_ptr<SQLite::Database> open_copy(const fs::path& source, const fs::path& file) {
  remove_db(file);
  fs::copy_file(source, file);
  return open_db(file);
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
    auto db = open_copy(source, file);
    state.ResumeTiming();
    auto done = run_pending(*db);
    if (!done) state.SkipWithError(done.error().c_str());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

BENCHMARK(BM_FreshDatabaseAllMigrations)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpgradeFrom68With100kOrders)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of both: the final schema written at once and the rows copied into it. A migrated
// file is the final schema's source; the rows come from `rows_from` (for a fresh database its
// seed rows, for the upgrade the 100 000 orders with everything else at 68), every column the
// final table shares with the old one, in one transaction.
fs::path final_schema_file() {
  static const fs::path file = [] {
    const auto path = bench_folder() / "final.db";
    auto db = open_db(path);
    if (!run_pending(*db)) std::abort();
    db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
  }();
  return file;
}

std::vector<std::string> column_names(SQLite::Database& db, const std::string& schema, const std::string& table) {
  SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?, ?)");
  info.bind(1, table);
  info.bind(2, schema);
  std::vector<std::string> out;
  while (info.executeStep()) out.push_back(info.getColumn(0).getString());
  return out;
}

void write_final_schema_with_rows(const fs::path& file, const fs::path& rows_from) {
  auto db = open_db(file);
  db->exec("ATTACH DATABASE '" + final_schema_file().string() + "' AS final");
  db->exec("ATTACH DATABASE '" + rows_from.string() + "' AS old");
  std::vector<std::string> ddl;  // the tables, then (after the rows) indexes, views and triggers
  std::vector<std::string> tables;
  std::size_t table_count = 0;
  {
    SQLite::Statement schema(*db,
                             "SELECT type, name, sql FROM final.sqlite_master WHERE sql IS NOT NULL AND name NOT "
                             "LIKE 'sqlite_%' ORDER BY type = 'table' DESC, rowid");
    while (schema.executeStep()) {
      ddl.push_back(schema.getColumn(2).getString());
      if (schema.getColumn(0).getString() == "table") {
        tables.push_back(schema.getColumn(1).getString());
        ++table_count;
      }
    }
  }
  SQLite::Transaction tx(*db);
  // Triggers are made after the rows are in: a copied row must not fire them (a trigger that
  // writes a stamp row would clash with the stamp table's own copy).
  for (std::size_t i = 0; i < table_count; ++i) db->exec(ddl[i]);
  for (const auto& table : tables) {
    const auto old_columns = column_names(*db, "old", table);
    std::string shared;
    for (const auto& column : column_names(*db, "main", table)) {
      if (std::find(old_columns.begin(), old_columns.end(), column) == old_columns.end()) continue;
      shared += (shared.empty() ? "\"" : ", \"") + column + "\"";
    }
    if (shared.empty()) continue;
    db->exec("INSERT INTO main.\"" + table + "\" (" + shared + ") SELECT " + shared + " FROM old.\"" + table + "\"");
  }
  for (std::size_t i = table_count; i < ddl.size(); ++i) db->exec(ddl[i]);
  tx.commit();
  db->exec("DETACH DATABASE old");
  db->exec("DETACH DATABASE final");
}

void BM_FreshDatabaseFloor(benchmark::State& state) {
  ::setenv("DORVANT_ADMIN_PASSWORD", "bench-admin", 1);
  ::setenv("DORVANT_OPERATOR_PASSWORD", "bench-operator", 1);
  const auto file = bench_folder() / "fresh-floor.db";
  const auto seeded = final_schema_file();
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(file);
    state.ResumeTiming();
    write_final_schema_with_rows(file, seeded);
  }
}
BENCHMARK(BM_FreshDatabaseFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpgradeFloor(benchmark::State& state) {
  const auto source = upgrade_template();
  const auto file = bench_folder() / "upgrade-floor.db";
  final_schema_file();
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(file);
    state.ResumeTiming();
    write_final_schema_with_rows(file, source);
  }
}
BENCHMARK(BM_UpgradeFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the upgrade's own path: every statement the upgrade steps (its transactions,
// pragmas, reads and writes, values filled in), caught once on a copy of the database at 68 and
// run again raw, in the same order, on a fresh copy. What it leaves out is the runner's and the
// statement builder's own work.
const std::vector<std::string>& upgrade_statements() {
  static const std::vector<std::string> texts = [] {
    const auto file = bench_folder() / "upgrade-trace.db";
    auto db = open_copy(upgrade_template(), file);
    auto texts = dorvant::bench::StatementReplay::statement_texts(
        *db, [&] { (void)run_pending(*db); }, true);
    db.reset();
    remove_db(file);
    return texts;
  }();
  return texts;
}

void BM_UpgradeStatementsRaw(benchmark::State& state) {
  const auto source = upgrade_template();
  const auto file = bench_folder() / "upgrade-raw.db";
  const auto& texts = upgrade_statements();
  for (auto _ : state) {
    state.PauseTiming();
    auto db = open_copy(source, file);
    state.ResumeTiming();
    try {
      dorvant::bench::StatementReplay::run_texts(*db, texts);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  }
  state.counters["statements"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_UpgradeStatementsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  const int status = dorvant::bench::run_with_ratios(
      argc, argv,
      {{"fresh database", "BM_FreshDatabaseAllMigrations", "BM_FreshDatabaseFloor"},
       {"upgrade from 68", "BM_UpgradeFrom68With100kOrders", "BM_UpgradeFloor"},
       {"upgrade from 68, same statements raw", "BM_UpgradeFrom68With100kOrders", "BM_UpgradeStatementsRaw"}});
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  return status;
}
