// The change queue at volume, on a migrated database opened as the pool opens it (WAL,
// synchronous = FULL):
//  - serialise 100 000 fuelling-order rows and enqueue their changes, 1 000 per transaction;
//  - the same, one transaction per change as a command does it (fewer changes: each commit syncs);
//  - read the 100 000 pending changes back and mark them synced in batches of 500, as a push does;
//  - serialising alone (row to JSON object, object to text; and straight to text).
// Counters: changes per second and the process's peak resident memory (getrusage, KiB).
// The floors write and read the same rows with raw prepared statements; the ratios are printed
// after the table.

#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "entity/fueling_order.hpp"
#include "entity/json/row_codec.hpp"
#include "database/connection_pool.hpp"
#include "migration/migrator.hpp"
#include "ratio_report.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time_parse.hpp"
#include "sync/queue.hpp"

namespace {

using namespace dorvant;
using E = entity::fueling_order::Entity;

constexpr int kChanges = 100'000;
constexpr int kPerTransaction = 1'000;
constexpr int kCommandChanges = 2'000;
constexpr std::uint32_t kBatch = 500;

// A migrated database file in a temporary folder, with one pooled connection lent out.
class BenchDatabase {
 public:
  BenchDatabase() {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-bench-sync-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_);
    pool_ = *database::ConnectionPool::connect("sqlite:" + (dir_ / "station.db").string() + "?mode=rwc");
    lease_.emplace(*pool_->acquire());
    if (!migration::run_pending(db())) std::abort();
  }
  ~BenchDatabase() {
    lease_.reset();
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }
  SQLite::Database& db() { return lease_->db(); }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  std::optional<database::PooledConnection> lease_;
};

entity::fueling_order::Model pour(int i) {
  entity::fueling_order::Model m;
  m.id = "5d0c6a4e-1f7b-4c1e-9a57-" + std::to_string(100000000000 + i);
  m.title = "АИ-92";
  m.d_created = *types::parse_datetime_lenient("2026-03-01T08:15:00.250Z");
  m.order_item_id = "oi-" + std::to_string(i);
  m.nozzle_id = "noz-1";
  m.preset_volume = *types::Decimal::parse("20.00");
  m.preset_amount = *types::Decimal::parse("240000.00");
  m.volume = *types::Decimal::parse("19.98");
  m.amount = *types::Decimal::parse("239760.00");
  m.preset_type = "Volume";
  m.fueling_type = "Cash";
  m.energy_kwh = 12.5;
  m.card_id = "card-1";
  m.unit_price = "12000";
  m.created_at = "2026-03-01T08:15:00.250+00:00";
  m.updated_at = m.created_at;
  m.version = 1;
  return m;
}

void report(benchmark::State& state, std::int64_t changes) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["changes_per_s"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
  state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
}

void enqueue_range(SQLite::Database& db, int from, int to) {
  for (int i = from; i < to; ++i) {
    const auto row = pour(i);
    if (!sync::enqueue_sync_change(db, "fueling_orders", row.id, sync::kUpsert, entity::json::row_value<E>(row),
                                   row.version))
      std::abort();
  }
}

void BM_SerialiseAndEnqueue(benchmark::State& state) {
  std::int64_t done = 0;
  BenchDatabase t;  // set up before the timed loop, which runs once
  for (auto _ : state) {
    for (int from = 0; from < kChanges; from += kPerTransaction) {
      t.db().exec("BEGIN IMMEDIATE");
      enqueue_range(t.db(), from, from + kPerTransaction);
      t.db().exec("COMMIT");
    }
    done += kChanges;
  }
  report(state, done);
}
BENCHMARK(BM_SerialiseAndEnqueue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnqueueOneTransactionEach(benchmark::State& state) {
  std::int64_t done = 0;
  BenchDatabase t;
  for (auto _ : state) {
    for (int i = 0; i < kCommandChanges; ++i) {
      t.db().exec("BEGIN IMMEDIATE");
      enqueue_range(t.db(), i, i + 1);
      t.db().exec("COMMIT");
    }
    done += kCommandChanges;
  }
  report(state, done);
}
BENCHMARK(BM_EnqueueOneTransactionEach)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndMarkSyncedInBatches(benchmark::State& state) {
  std::int64_t done = 0;
  BenchDatabase t;
  t.db().exec("BEGIN IMMEDIATE");
  enqueue_range(t.db(), 0, kChanges);
  t.db().exec("COMMIT");
  for (auto _ : state) {
    for (;;) {
      auto batch = sync::get_pending_changes(t.db(), kBatch);
      if (!batch) std::abort();
      if (batch->empty()) break;
      std::vector<std::int32_t> ids;
      ids.reserve(batch->size());
      for (const auto& change : *batch) ids.push_back(change.id);
      if (!sync::mark_synced(t.db(), ids) || !sync::delete_synced_changes(t.db())) std::abort();
      done += static_cast<std::int64_t>(batch->size());
    }
  }
  report(state, done);
}
BENCHMARK(BM_ReadAndMarkSyncedInBatches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerialiseToValueThenText(benchmark::State& state) {
  const auto row = pour(1);
  for (auto _ : state) benchmark::DoNotOptimize(types::to_json_text(entity::json::row_value<E>(row)));
  report(state, state.iterations());
}
BENCHMARK(BM_SerialiseToValueThenText);

void BM_SerialiseStraightToText(benchmark::State& state) {
  const auto row = pour(1);
  for (auto _ : state) benchmark::DoNotOptimize(entity::json::row_text<E>(row));
  report(state, state.iterations());
}
BENCHMARK(BM_SerialiseStraightToText);

// Floors: the same rows written and read with raw prepared statements, the row's text made
// once (an id put in per change), nothing else checked.
struct RawQueue {
  SQLite::Statement insert;
  SQLite::Statement pending;
  SQLite::Statement mark;
  SQLite::Statement clear;
  std::string text;

  explicit RawQueue(SQLite::Database& db)
      : insert(db,
               "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced) VALUES "
               "('fueling_orders', ?, 'upsert', ?, 1, ?, 0)"),
        pending(db,
                "SELECT id, entity_type, entity_id, action, data, version, updated_at FROM sync_queue WHERE "
                "synced = 0 ORDER BY id LIMIT ?"),
        mark(db, "UPDATE sync_queue SET synced = 1 WHERE id >= ? AND id <= ?"),
        clear(db, "DELETE FROM sync_queue WHERE synced = 1"),
        text(entity::json::row_text<E>(pour(0))) {}

  void enqueue(int i) {
    insert.bind(1, "5d0c6a4e-1f7b-4c1e-9a57-" + std::to_string(100000000000 + i));
    insert.bind(2, text);
    insert.bind(3, "2026-03-01T08:15:00.250+00:00");
    insert.exec();
    insert.reset();
  }
};

void BM_EnqueueFloor(benchmark::State& state) {
  BenchDatabase t;
  RawQueue raw(t.db());
  for (auto _ : state) {
    for (int from = 0; from < kChanges; from += kPerTransaction) {
      t.db().exec("BEGIN IMMEDIATE");
      for (int i = from; i < from + kPerTransaction; ++i) raw.enqueue(i);
      t.db().exec("COMMIT");
    }
  }
  report(state, kChanges);
}
BENCHMARK(BM_EnqueueFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneTransactionEachFloor(benchmark::State& state) {
  BenchDatabase t;
  RawQueue raw(t.db());
  for (auto _ : state) {
    for (int i = 0; i < kCommandChanges; ++i) {
      t.db().exec("BEGIN IMMEDIATE");
      raw.enqueue(i);
      t.db().exec("COMMIT");
    }
  }
  report(state, kCommandChanges);
}
BENCHMARK(BM_OneTransactionEachFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndMarkFloor(benchmark::State& state) {
  BenchDatabase t;
  RawQueue raw(t.db());
  t.db().exec("BEGIN IMMEDIATE");
  for (int i = 0; i < kChanges; ++i) raw.enqueue(i);
  t.db().exec("COMMIT");
  std::int64_t done = 0;
  for (auto _ : state) {
    for (;;) {
      raw.pending.bind(1, static_cast<int>(kBatch));
      std::int64_t first = -1, last = -1, rows = 0;
      std::vector<std::string> texts;
      while (raw.pending.executeStep()) {
        last = raw.pending.getColumn(0).getInt64();
        if (first < 0) first = last;
        texts.emplace_back(raw.pending.getColumn(4).getText());
        ++rows;
      }
      raw.pending.reset();
      if (rows == 0) break;
      raw.mark.bind(1, first);
      raw.mark.bind(2, last);
      raw.mark.exec();
      raw.mark.reset();
      raw.clear.exec();
      raw.clear.reset();
      done += rows;
    }
  }
  report(state, done);
}
BENCHMARK(BM_ReadAndMarkFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(
      argc, argv,
      {{"serialise and enqueue", "BM_SerialiseAndEnqueue", "BM_EnqueueFloor"},
       {"one transaction each", "BM_EnqueueOneTransactionEach", "BM_OneTransactionEachFloor"},
       {"read and mark", "BM_ReadAndMarkSyncedInBatches", "BM_ReadAndMarkFloor"}});
}
