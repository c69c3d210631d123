#pragma once
// Floors of the dispenser answer path, included at the end of its bench:
//   - BM_PtyByteToReaderFloor: one byte from one end of a pseudo-terminal pair to a thread
//     blocked reading the other end (what an answer's last byte costs before any handling);
//   - BM_FuelingLineWriteFloor: one pour's running figures written with a raw prepared UPDATE
//     and its change record, committed in WAL at synchronous NORMAL (the level of the answer
//     path's deferred commit: the log is not synced), on a migrated file.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "raw_pty.hpp"

namespace {

void BM_PtyByteToReaderFloor(benchmark::State& state) {
  dorvant::bench::RawPty line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int near = line.near();
  const int far = line.far();
  std::vector<double> micros;
  for (auto _ : state) {
    const char byte = 0x5A;
    char got = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] { (void)::read(far, &got, 1); });
    (void)::write(near, &byte, 1);
    reader.join();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_PtyByteToReaderFloor)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_FuelingLineWriteFloor(benchmark::State& state) {
  dorvant::testing::TempDir dir;
  SQLite::Database db((dir.path() / "station.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  if (!dorvant::database::after_connect_pragma(db, {}) || !dorvant::migration::run_pending(db)) {
    state.SkipWithError("no database");
    return;
  }
  db.exec("PRAGMA foreign_keys = OFF");
  db.exec("PRAGMA synchronous = NORMAL");
  db.exec(
      "INSERT INTO fueling_order (id, title, d_created, order_item_id, nozzle_id, preset_volume, preset_amount, "
      "volume, amount, preset_type, fueling_type, created_at, updated_at) VALUES ('f1', 'Pour', "
      "'2026-01-01T00:00:00+00:00', 'oi1', 'n1', 500, 0, 0, 0, 'Volume', 'Regular', '2026-01-01T00:00:00+00:00', "
      "'2026-01-01T00:00:00+00:00')");
  SQLite::Statement update(db,
                           "UPDATE fueling_order SET volume = ?, amount = ?, updated_at = ?, version = version + 1 "
                           "WHERE id = 'f1'");
  SQLite::Statement queue(db,
                          "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced) "
                          "VALUES ('fueling_orders', 'f1', 'upsert', ?, 1, ?, 0)");
  const std::string row = R"({"id":"f1","title":"Pour","volume":"0.10","amount":"1200.00"})";
  std::vector<double> write_us;
  int volume = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    db.exec("BEGIN IMMEDIATE");
    update.bind(1, (volume += 10) / 100.0);
    update.bind(2, volume * 120.0);
    update.bind(3, "2026-01-01T00:00:01+00:00");
    update.exec();
    update.reset();
    queue.bind(1, row);
    queue.bind(2, "2026-01-01T00:00:01+00:00");
    queue.exec();
    queue.reset();
    db.exec("COMMIT");
    write_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["p50_us"] = percentile(write_us, 0.50);
  state.counters["p99_us"] = percentile(write_us, 0.99);
}
BENCHMARK(BM_FuelingLineWriteFloor)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
