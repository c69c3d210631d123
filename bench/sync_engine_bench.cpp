// The sync engine against the fake central server on loopback TLS:
//  - full upload: a till with 100 000 local rows (marks) starts its first session; timed from the
//    start until its full sync has finished (scan, push in batches of 500, pull of every type);
//  - push: 10 000 queued changes pushed over an authenticated session (PUSH / PUSH_ACK per 500).
// Counters: rows per second and the process's peak resident memory (getrusage, KiB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fakes/sync_server.hpp"
#include "database/connection_pool.hpp"
#include "database/data_store.hpp"
#include "peers/sync_ws/sync_engine.hpp"
#include "peers/sync_ws/ws_channel.hpp"
#include "migration/migrator.hpp"
#include "shared/host/app_handle.hpp"
#include "sync/cursor.hpp"
#include "sync/messages.hpp"
#include "sync/queue.hpp"
#include "sync/session_steps.hpp"

namespace {

using namespace dorvant;

constexpr int kUploadRows = 100'000;
constexpr int kPushChanges = 10'000;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A migrated station file in a temporary folder, its pool and store.
class SyncBenchStation {
 public:
  SyncBenchStation() {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-bench-sync-engine-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_ / "server");
    pool_ = *database::ConnectionPool::connect("sqlite:" + (dir_ / "station.db").string() + "?mode=rwc");
    {
      auto lease = pool_->acquire();
      if (!lease || !migration::run_pending(lease->db())) std::abort();
      lease->db().exec(
          "DELETE FROM sync_queue; DELETE FROM _pending_row_push; DELETE FROM _pending_discount_link_push");
    }
    database::KeystoreKey key{};
    key.fill(7);
    store_ = std::make_shared<database::DataStore>(pool_, key);
  }
  ~SyncBenchStation() {
    store_.reset();
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }
  SyncBenchStation(const SyncBenchStation&) = delete;
  SyncBenchStation& operator=(const SyncBenchStation&) = delete;

  void exec(const std::string& sql) { pool_->acquire()->db().exec(sql); }
  const std::shared_ptr<database::DataStore>& store() const { return store_; }
  std::filesystem::path dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  std::shared_ptr<database::DataStore> store_;
};

class FinishCounter final : public host::Desktop {
 public:
  void emit(std::string_view event, std::string_view) override {
    if (event == "sync:finished") finished.fetch_add(1);
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {}; }
  void show_message(std::string_view, std::string_view) override {}
  std::atomic<int> finished{0};
};

void BM_FullUpload(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SyncBenchStation station;
    station.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kUploadRows) +
        ") INSERT INTO marks (id, name, device_id, created_at, updated_at, version) SELECT 'bench-mark-' || i, "
        "'Mark ' || i, 'bench', '2026-03-01 08:15:00', '2026-03-02T09:00:00+00:00', 1 FROM n");
    fakes::SyncServer server(station.dir() / "server");
    FinishCounter desktop;
    host::AppHandle app;
    app.desktop = &desktop;
    app.data_dir = station.dir();
    sync_ws::EngineSettings settings;
    settings.server_url = server.base_url();
    settings.device_uuid = "bench-till";
    settings.api_key = "bench-token";
    settings.ws.extra_ca_file = server.ca_file();
    auto engine = sync_ws::SyncEngine::create(settings, station.store(), &app);
    state.ResumeTiming();
    engine->start();
    while (desktop.finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.PauseTiming();
    if (server.stored("marks").size() < static_cast<std::size_t>(kUploadRows)) state.SkipWithError("rows missing");
    engine->stop();
    engine->wait_stopped(std::chrono::seconds(30));
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(kUploadRows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}
BENCHMARK(BM_FullUpload)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PushTenThousand(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SyncBenchStation station;
    fakes::SyncServer server(station.dir() / "server");
    auto lease = station.store()->acquire();
    lease->db().exec("BEGIN");
    for (int i = 0; i < kPushChanges; ++i) {
      const std::string id = "bench-push-" + std::to_string(i);
      if (!sync::enqueue_sync_change_text(lease->db(), "marks", id, "upsert",
                                          R"({"id":")" + id + R"(","name":"Mark","device_id":"bench","version":1})", 1))
        std::abort();
    }
    lease->db().exec("COMMIT");
    sync_ws::WsClientOptions options;
    options.extra_ca_file = server.ca_file();
    auto channel = sync_ws::WsChannel::connect(sync::sync_ws_url(server.base_url()), options);
    if (!channel) std::abort();
    if (!(*channel)->send_text(sync::serialize_client_message(sync::client_auth("bench-till", "bench-token", "bench"))))
      std::abort();
    if (!(*channel)->read_message()) std::abort();
    sync::SyncSession session{lease->db(), **channel, {}, "server-bench-till", {}, {}, {}};
    state.ResumeTiming();
    auto pushed = sync::push_pending_changes(session);
    state.PauseTiming();
    if (!pushed || pushed->first != static_cast<std::uint64_t>(kPushChanges)) state.SkipWithError("push failed");
    (*channel)->close();
    state.ResumeTiming();
  }
  state.counters["changes_per_s"] = benchmark::Counter(kPushChanges, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}
BENCHMARK(BM_PushTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
