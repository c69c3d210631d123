// The sync engine against the fake central server on loopback TLS:
//  - full upload: a till with 100 000 local rows (marks) starts its first session; timed from the
//    start until its full sync has finished (scan, push in batches of 500, pull of every type);
//  - push: 10 000 queued changes pushed over an authenticated session (PUSH / PUSH_ACK per 500).
// Counters: rows per second and the process's peak resident memory (getrusage, KiB).
//
// The floor of each is the same exchange over a raw WebSocket loop: Boost.Beast over TLS to the
// same fake server (same certificate check, TCP_NODELAY, one text frame per message), the same
// messages (AUTH, SUBSCRIBE, PUSH of 500 changes and its PUSH_ACK, SYNC_REQUEST of every type),
// and the queue kept in SQLite the plainest way: the rows queued by one INSERT … SELECT with
// json_object, each batch read by one prepared SELECT and its JSON text written by appends, and
// removed by one DELETE once acknowledged. It keeps what any till must do (a durable queue, the
// wire's framing and round trips) and leaves out the engine's own steps (records, row codecs,
// progress, conflict handling), which is what the ratio judges. The ratios are printed after
// the table.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fakes/sync_server.hpp"
#include "database/connection_pool.hpp"
#include "database/data_store.hpp"
#include "peers/sync_ws/sync_engine.hpp"
#include "peers/sync_ws/ws_channel.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "migration/migrator.hpp"
#include "shared/host/app_handle.hpp"
#include "ratio_report.hpp"
#include "sync/cursor.hpp"
#include "sync/engine_state.hpp"
#include "sync/entity_types.hpp"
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

// The full upload's local rows: kUploadRows marks.
void seed_upload_rows(SyncBenchStation& station) {
  station.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(kUploadRows) +
               ") INSERT INTO marks (id, name, device_id, created_at, updated_at, version) SELECT 'bench-mark-' || i, "
               "'Mark ' || i, 'bench', '2026-03-01 08:15:00', '2026-03-02T09:00:00+00:00', 1 FROM n");
}

// The push's queue: kPushChanges upserts of marks, queued in one transaction.
void queue_push_changes(SQLite::Database& db) {
  db.exec("BEGIN");
  for (int i = 0; i < kPushChanges; ++i) {
    const std::string id = "bench-push-" + std::to_string(i);
    if (!sync::enqueue_sync_change_text(db, "marks", id, "upsert",
                                        R"({"id":")" + id + R"(","name":"Mark","device_id":"bench","version":1})", 1))
      std::abort();
  }
  db.exec("COMMIT");
}

// A station with the push's queue filled and the fake server it pushes to.
struct PushBenchStation {
  SyncBenchStation station;
  fakes::SyncServer server{station.dir() / "server"};
  types::Result<database::PooledConnection> lease = station.store()->acquire();
  PushBenchStation() { queue_push_changes(lease->db()); }
};

// Whether the fake server holds every row of the full upload; the bench is marked failed if not.
void expect_uploaded(benchmark::State& state, const fakes::SyncServer& server) {
  if (server.stored("marks").size() < static_cast<std::size_t>(kUploadRows)) state.SkipWithError("rows missing");
}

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
    seed_upload_rows(station);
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
    auto engine = sync_ws::SyncEngine::create(settings, station.store(),
                                              usecases::sync_engine_stores(*station.store(), app), &app);
    state.ResumeTiming();
    engine->start();
    while (desktop.finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.PauseTiming();
    expect_uploaded(state, server);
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
    PushBenchStation push;
    auto& server = push.server;
    auto& lease = push.lease;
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

// ---- floors

namespace asio = boost::asio;
namespace beast = boost::beast;

// A WebSocket client over TLS and nothing else: blocking writes and reads of text frames.
class RawWsClient {
 public:
  RawWsClient(const std::string& url, const std::filesystem::path& ca_file) : tls_(asio::ssl::context::tls_client) {
    auto endpoint = sync_ws::parse_ws_url(url);
    if (!endpoint) throw std::runtime_error(endpoint.error().text());
    tls_.load_verify_file(ca_file.string());
    tls_.set_verify_mode(asio::ssl::verify_peer);
    ws_ = std::make_unique<Stream>(io_, tls_);
    auto& tcp = beast::get_lowest_layer(*ws_);
    tcp.connect(asio::ip::tcp::endpoint(asio::ip::make_address(endpoint->host),
                                        static_cast<std::uint16_t>(std::stoi(endpoint->port))));
    tcp.socket().set_option(asio::ip::tcp::no_delay(true));
    ws_->next_layer().set_verify_callback(asio::ssl::host_name_verification(endpoint->host));
    ws_->next_layer().handshake(asio::ssl::stream_base::client);
    ws_->handshake(endpoint->host + ":" + endpoint->port, endpoint->target);
    ws_->text(true);
  }
  ~RawWsClient() {
    beast::error_code ignored;
    ws_->close(beast::websocket::close_code::normal, ignored);
  }
  RawWsClient(const RawWsClient&) = delete;
  RawWsClient& operator=(const RawWsClient&) = delete;

  void send(const std::string& text) { ws_->write(asio::buffer(text)); }

  // The next text whose type is `type` ("\"type\":\"PUSH_ACK\""); others are passed over.
  std::string read_until(std::string_view type) {
    const std::string wanted = R"("type":")" + std::string(type) + '"';
    for (;;) {
      buffer_.clear();
      ws_->read(buffer_);
      std::string text = beast::buffers_to_string(buffer_.data());
      if (text.find(wanted) != std::string::npos) return text;
    }
  }

 private:
  using Stream = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
  asio::io_context io_;
  asio::ssl::context tls_;
  std::unique_ptr<Stream> ws_;
  beast::flat_buffer buffer_;
};

// The text of a JSON string member's value in `text` (no escapes in the fake server's ids).
std::string member_text(const std::string& text, std::string_view name) {
  const std::string key = '"' + std::string(name) + R"(":")";
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  const auto from = at + key.size();
  return text.substr(from, text.find('"', from) - from);
}

// AUTH and SUBSCRIBE as the engine sends them.
void raw_session_start(RawWsClient& ws) {
  ws.send(sync::serialize_client_message(sync::client_auth("bench-till", "bench-token", "bench")));
  const auto company = member_text(ws.read_until("AUTH_OK"), "company_id");
  ws.send(sync::serialize_client_message(sync::subscribe_all(company)));
  ws.read_until("SUBSCRIBED");
}

// Pushes every queued change in batches of 500 (the engine's batch), each removed once its
// PUSH_ACK came; the number pushed. The ids and times of the bench's rows need no escapes.
std::uint64_t raw_push_queue(SQLite::Database& db, RawWsClient& ws) {
  SQLite::Statement batch(db,
                          "SELECT id, entity_type, entity_id, action, data, version, updated_at FROM sync_queue "
                          "WHERE synced = 0 ORDER BY id LIMIT 500");
  SQLite::Statement remove(db, "DELETE FROM sync_queue WHERE synced = 0 AND id <= ?");
  std::uint64_t pushed = 0, changeset = 0;
  std::string text;
  for (;;) {
    text = R"({"type":"PUSH","payload":{"changeset_id":"floor-)" + std::to_string(++changeset) + R"(","changes":[)";
    std::int64_t last = 0;
    int rows = 0;
    while (batch.executeStep()) {
      if (rows++ > 0) text += ',';
      last = batch.getColumn(0).getInt64();
      text += R"({"entity_type":")";
      text += batch.getColumn(1).getText();
      text += R"(","entity_id":")";
      text += batch.getColumn(2).getText();
      text += R"(","action":")";
      text += batch.getColumn(3).getText();
      text += R"(","data":)";
      text += batch.getColumn(4).getText();
      text += R"(,"version":)";
      text += std::to_string(batch.getColumn(5).getInt64());
      text += R"(,"updated_at":")";
      text += batch.getColumn(6).getText();
      text += R"("})";
    }
    batch.reset();
    if (rows == 0) return pushed;
    text += "]}}";
    ws.send(text);
    ws.read_until("PUSH_ACK");
    remove.bind(1, last);
    remove.exec();
    remove.reset();
    pushed += static_cast<std::uint64_t>(rows);
  }
}

// One SYNC_REQUEST per page of every type, as the full sync's pulls; each page acknowledged.
void raw_pull_all(RawWsClient& ws) {
  for (const auto& type : sync::SYNC_ENTITY_TYPES) {
    std::optional<std::string> since;
    for (;;) {
      ws.send(sync::serialize_client_message(
          sync::SyncRequestPayload{std::string(type.entity_type), since, sync::kSyncPageLimit}));
      const auto page = ws.read_until("SYNC_DATA");
      since = member_text(page, "cursor");
      ws.send(sync::serialize_client_message(sync::SyncAckPayload{std::string(type.entity_type), since}));
      if (page.find(R"("has_more":true)") == std::string::npos) break;
    }
  }
}

// The statement queuing every mark as an "upsert" of its row, the row written by json_object.
std::string queue_all_marks_statement(SQLite::Database& db) {
  SQLite::Statement columns(db, "SELECT name FROM pragma_table_info('marks')");
  std::string object;
  while (columns.executeStep()) {
    const std::string name = columns.getColumn(0).getString();
    object += (object.empty() ? "'" : ", '") + name + "', \"" + name + '"';
  }
  return "INSERT INTO sync_queue (entity_type, entity_id, action, data, version, updated_at, synced, created_at) "
         "SELECT 'marks', id, 'upsert', json_object(" +
         object + "), version, updated_at, 0, strftime('%Y-%m-%dT%H:%M:%fZ', 'now') FROM marks";
}

void BM_FullUploadFloor(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SyncBenchStation station;
    seed_upload_rows(station);
    fakes::SyncServer server(station.dir() / "server");
    auto lease = station.store()->acquire();
    const auto queue_all = queue_all_marks_statement(lease->db());
    state.ResumeTiming();
    {
      RawWsClient ws(sync::sync_ws_url(server.base_url()), server.ca_file());
      raw_session_start(ws);
      lease->db().exec(queue_all);
      raw_push_queue(lease->db(), ws);
      raw_pull_all(ws);
    }
    state.PauseTiming();
    expect_uploaded(state, server);
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(kUploadRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullUploadFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PushTenThousandFloor(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PushBenchStation push;
    auto& server = push.server;
    auto& lease = push.lease;
    RawWsClient ws(sync::sync_ws_url(server.base_url()), server.ca_file());
    ws.send(sync::serialize_client_message(sync::client_auth("bench-till", "bench-token", "bench")));
    ws.read_until("AUTH_OK");
    state.ResumeTiming();
    const auto pushed = raw_push_queue(lease->db(), ws);
    state.PauseTiming();
    if (pushed != static_cast<std::uint64_t>(kPushChanges)) state.SkipWithError("push failed");
    state.ResumeTiming();
  }
  state.counters["changes_per_s"] = benchmark::Counter(kPushChanges, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PushTenThousandFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(argc, argv,
                                         {{"full upload", "BM_FullUpload", "BM_FullUploadFloor"},
                                          {"push 10 000", "BM_PushTenThousand", "BM_PushTenThousandFloor"}});
}
