// The accounting integration's sender against the fake Integration API receiver on loopback:
// 10 000 queued outbox events (price changes) delivered by back-to-back outbox passes (100 rows a
// pass, one login, the verdicts handed to a writer and the next batch read while one is on its
// way, as in the sender task), timed from the first pass until the outbox holds no due row. The
// floor: the same request bodies POSTed by a bare libcurl loop (one handle, keep-alive) to a fresh
// receiver with a token of its own. Sender and floor alternate over nine rounds and each side
// counts its median. Counters: events per second of both, their ratio (sender time over floor
// time, also printed as the run's "ratio integration_sender" line) and the process's peak
// resident memory (getrusage, KiB; the rounds in one process hold their receivers' records too,
// and the busy threads below their buffers, so the figure is an upper bound for the core).
//
// A third loop tells the sender's cost apart from its client's: the same bodies POSTed by the
// integration client itself (its handle, header lines and answer check), back to back, with no
// store, reader or writer beside it ("our client in a bare loop"). It runs on a fresh receiver
// too, and is printed beside, not as the run's figure. The floor, this loop and the fourth below
// run in a random order in each round; the rounds against a receiver in this process have the
// floor only.
//
// Beside the times, each loop against the receiver program reads how much processor time the
// receiver's threads used while it ran, and its own process's ("processor time per round"): a
// receiver that needs more time for the same bodies while the sender's threads run beside it
// shows its share of the gap apart from the sender's own work between two requests.
//
// A fourth loop tells that share apart from anything of the sender's: the floor's own loop again,
// with two threads beside it that only copy memory while it runs, as the sender's reader and
// writer keep two processors busy beside its requests ("the floor beside two busy threads"). On
// one machine the receiver shares the processors' caches and the host with them, where the real
// one runs elsewhere; the line is printed beside, not as the run's figure.
//
// The receiver runs as a program of its own (dorvant-integration-receiver, beside the benchmarks'
// folder), as the real one runs on another machine: in this process its threads would share the
// process's allocator and the cores' caches with the sender's reader and writer, and the sender
// would pay for the receiver's slowdown where the bare loop, with no threads beside it, does not.
// The same run also times both sides against a receiver inside this process ("in one process"),
// whose ratio is printed beside, not as the run's figure.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/connection_pool.hpp"
#include "database/data_store.hpp"
#include "fakes/integration_receiver.hpp"
#include "migration/migrator.hpp"
#include "peers/integration/integration_client.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/json.hpp"
#include "tests/tools/support/child_process.hpp"
#include "usecases/integration/integration_usecases.hpp"
#include "usecases/integration/next_batch_reader.hpp"
#include "usecases/integration/sender.hpp"
#include "usecases/integration/sender_rules.hpp"
#include "usecases/integration/verdict_writer.hpp"

namespace {

using namespace dorvant;

constexpr int kSenderEvents = 10'000;
constexpr std::size_t kSenderBatches = kSenderEvents / 100;  // the sender's 100 rows a pass

long sender_peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A migrated station file in a temporary folder, its pool and store (keystore on).
class SenderBenchStation {
 public:
  SenderBenchStation() {
    static int n = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("dorvant-bench-integration-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir_);
    pool_ = *database::ConnectionPool::connect("sqlite:" + (dir_ / "station.db").string() + "?mode=rwc");
    {
      auto lease = pool_->acquire();
      if (!lease || !migration::run_pending(lease->db())) std::abort();
    }
    database::KeystoreKey key{};
    key.fill(11);
    store_ = std::make_shared<database::DataStore>(pool_, key);
  }
  ~SenderBenchStation() {
    store_.reset();
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }
  SenderBenchStation(const SenderBenchStation&) = delete;
  SenderBenchStation& operator=(const SenderBenchStation&) = delete;

  const database::DataStore& store() const { return *store_; }
  std::int64_t count(const std::string& sql) {
    auto lease = pool_->acquire();
    return lease->db().execAndGet(sql).getInt64();
  }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<database::ConnectionPool> pool_;
  std::shared_ptr<database::DataStore> store_;
};

// The processor time the live threads of the process `pid` have used, in milliseconds (0 where
// /proc does not tell). A thread that has ended is not counted: each loop reads it while its
// connection, and so the receiver's thread that serves it, is still open.
double live_threads_cpu_ms(pid_t pid) {
  double total_ns = 0;
  std::error_code ec;
  for (const auto& thread :
       std::filesystem::directory_iterator(std::filesystem::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::FILE* file = std::fopen((thread.path() / "schedstat").c_str(), "r");
    if (file == nullptr) continue;
    unsigned long long ns = 0;
    if (std::fscanf(file, "%llu", &ns) == 1) total_ns += static_cast<double>(ns);
    std::fclose(file);
  }
  return total_ns / 1e6;
}

// The processor time one loop took of the receiver program and of this process.
struct LoopCpu {
  double receiver_ms = 0;
  double own_ms = 0;
};

// Reads both at construction and again at `stop` (once), which gives the seconds its reading
// took: a loop that stops its meter before its timer stops leaves them out of its time.
class LoopCpuMeter {
 public:
  explicit LoopCpuMeter(pid_t receiver)
      : receiver_(receiver),
        receiver_start_(live_threads_cpu_ms(receiver)),
        own_start_(live_threads_cpu_ms(::getpid())) {}
  double stop(LoopCpu& out) {
    if (stopped_) return 0;
    stopped_ = true;
    const auto reading = std::chrono::steady_clock::now();
    out.receiver_ms = live_threads_cpu_ms(receiver_) - receiver_start_;
    out.own_ms = live_threads_cpu_ms(::getpid()) - own_start_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - reading).count();
  }

 private:
  pid_t receiver_;
  double receiver_start_;
  double own_start_;
  bool stopped_ = false;
};

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Threads that copy memory of their own (4 MiB each way) until they are destroyed: processors kept
// busy beside a loop, as a sender's reader and writer keep them, with nothing of the sender's.
class BusyThreads {
 public:
  explicit BusyThreads(int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        std::vector<char> from(4U << 20U, 1), to(4U << 20U, 2);
        while (!stop_.load(std::memory_order_relaxed)) {
          std::copy(from.begin(), from.end(), to.begin());
          std::swap(from, to);
        }
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// POSTs each body to `url` on one libcurl handle; false on any transport failure or a status
// other than 200. `before_close` runs after the last answer, with the connection still open.
bool bare_curl_posts(const std::string& base_url, const std::vector<std::string>& bodies,
                     const std::function<void()>& before_close) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, (base_url + "/v1/login").c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, R"({"login":"acc","password":"pw"})");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  bool ok = curl_easy_perform(curl) == CURLE_OK;
  const auto parsed = types::parse_json(answer);
  const auto* token = parsed ? parsed->find("access_token") : nullptr;
  if (token == nullptr || token->as_string() == nullptr) ok = false;
  curl_slist* headers = nullptr;
  if (ok) {
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, ("Authorization: Bearer " + *token->as_string()).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, (base_url + "/v1/events").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  }
  for (std::size_t i = 0; ok && i < bodies.size(); ++i) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bodies[i].c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodies[i].size()));
    long status = 0;
    ok = curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
         status == 200;
  }
  before_close();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok;
}

// One body as the integration client posts it: its events' ids, the device it names and the
// batch's request id, as the sender sends them.
struct ClientPost {
  const std::string* body = nullptr;  // one of the round's bodies
  std::vector<std::string> event_ids;
  std::string device_id;
  std::string request_id;
};

// The posts of `bodies`; none when a body does not read as an events request.
std::optional<std::vector<ClientPost>> client_posts_of(const std::vector<std::string>& bodies) {
  std::vector<ClientPost> posts;
  for (const auto& body : bodies) {
    const auto parsed = types::parse_json(body);
    const auto* events = parsed ? parsed->find("events") : nullptr;
    const auto* source = parsed ? parsed->find("source") : nullptr;
    const auto* device = source != nullptr ? source->find("device") : nullptr;
    const auto* device_id = device != nullptr ? device->find("id") : nullptr;
    if (events == nullptr || events->as_array() == nullptr || device_id == nullptr || device_id->as_string() == nullptr)
      return std::nullopt;
    ClientPost post{&body, {}, *device_id->as_string(), {}};
    for (const auto& event : *events->as_array()) {
      const auto* id = event.find("id");
      if (id == nullptr || id->as_string() == nullptr) return std::nullopt;
      post.event_ids.push_back(*id->as_string());
    }
    post.request_id = usecases::batch_request_id(post.event_ids);
    posts.push_back(std::move(post));
  }
  return posts;
}

// The posts sent by the integration client, its login first; false on any failure or an answer
// the client refuses. `before_close` runs after the last answer, with the client still open.
bool client_posts(const std::string& base_url, const std::vector<ClientPost>& posts,
                  const std::function<void()>& before_close) {
  auto client = integration::with_request_timeout(integration::new_integration_client(base_url, "acc", "pw"),
                                                  std::chrono::seconds(30));
  if (!client) return false;
  const auto login = integration::login_receiver(*client, records::EventSource{});
  if (!login) return false;
  const std::optional<std::string> token = login->access_token;
  for (const auto& post : posts)
    if (!integration::send_events_body(*client, token, post.device_id, *post.body, post.event_ids, post.request_id))
      return false;
  before_close();
  return true;
}

// A receiver for one side of a round: the receiver program (its base URL the first line it
// prints; it ends when its input closes), or one in this process.
class RoundReceiver {
 public:
  explicit RoundReceiver(bool own_process) {
    if (!own_process) {
      in_process_.emplace();
      base_url_ = in_process_->base_url();
      return;
    }
    const auto program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dorvant-integration-receiver";
    program_.emplace(std::vector<std::string>{program.string()});
    const auto url = program_->read_line(std::chrono::seconds(60));
    if (!url || !url->starts_with("http://")) {
      std::fprintf(stderr, "integration sender bench: %s did not start\n", program.c_str());
      std::abort();
    }
    base_url_ = *url;
  }
  const std::string& base_url() const { return base_url_; }
  // The receiver program's process; none for one in this process.
  std::optional<pid_t> pid() const { return program_ ? std::optional<pid_t>(program_->pid()) : std::nullopt; }

  // The bodies of the event batches it received, in order.
  std::vector<std::string> event_bodies() const {
    std::vector<std::string> bodies;
    if (in_process_) {
      for (const auto& request : in_process_->requests())
        if (request.path == "/v1/events") bodies.push_back(request.body);
      return bodies;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return bodies;
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, (base_url_ + "/_control/bodies").c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    const auto parsed = types::parse_json(ok ? answer : std::string("null"));
    if (parsed && parsed->as_array() != nullptr)
      for (const auto& body : *parsed->as_array())
        if (body.as_string() != nullptr) bodies.push_back(*body.as_string());
    return bodies;
  }

 private:
  std::string base_url_;
  std::optional<fakes::IntegrationReceiver> in_process_;
  std::optional<testing::ChildProcess> program_;
};

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One loop run against a fresh receiver and timed; the receiver program's processor time (and
// this process's) goes to `cpu`, read when the loop calls `before_close`, outside its time.
struct TimedLoop {
  bool ok = false;
  double seconds = 0;
};
using ReceiverLoop = std::function<bool(const std::string& base_url, const std::function<void()>& before_close)>;
TimedLoop loop_on_fresh_receiver(bool own_process, LoopCpu& cpu, const ReceiverLoop& loop) {
  const RoundReceiver fresh(own_process);
  std::optional<LoopCpuMeter> meter;
  if (fresh.pid()) meter.emplace(*fresh.pid());
  double metering = 0;
  const auto start = std::chrono::steady_clock::now();
  TimedLoop out;
  out.ok = loop(fresh.base_url(), [&] {
    if (meter) metering = meter->stop(cpu);
  });
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - metering;
  return out;
}

// One round: a fresh station with the events queued (in one transaction: the queueing is not
// what is measured), the sender's passes timed, then the floor on the bodies the receiver got.
struct SenderRound {
  double sender_seconds = 0;
  double floor_seconds = 0;
  double client_seconds = 0;
  double busy_floor_seconds = 0;
  LoopCpu sender_cpu, floor_cpu, client_cpu, busy_floor_cpu;  // the receiver program's rounds only
  std::string error;
};

SenderRound sender_round(bool own_process, std::mt19937& order) {
  SenderRound round;
  SenderBenchStation station;
  const RoundReceiver receiver(own_process);
  usecases::IntegrationSettingsInput input;
  input.enabled = true;
  input.base_url = receiver.base_url();
  input.username = "acc";
  input.password = "pw";
  input.doc_types = {"sale"};
  const auto& clock = types::SystemClock::instance();
  if (!usecases::save_settings_row(station.store(), input, clock.now_utc())) std::abort();
  const auto queued = station.store().in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
    for (int i = 0; i < kSenderEvents; ++i) {
      types::Json payload = types::Json::object();
      payload.set("price", types::Json("bench-price-" + std::to_string(i)));
      DORVANT_TRY(repositories::enqueue_integration_event(database::Conn(tx), "bench-price-" + std::to_string(i),
                                                          repositories::IntegrationEventType::PriceChanged, payload,
                                                          clock.now_utc()));
    }
    return {};
  });
  if (!queued) std::abort();
  // As the sender task runs its passes: one verdict writer and one next-batch reader for the
  // passes of the loop.
  usecases::VerdictWriter verdicts(station.store());
  usecases::NextBatchReader ahead;
  const usecases::SenderEnv env{clock, std::chrono::seconds(30), nullptr, &verdicts, &ahead};

  std::optional<LoopCpuMeter> sender_cpu;
  if (receiver.pid()) sender_cpu.emplace(*receiver.pid());
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto pass = usecases::run_outbox_pass(station.store(), env, clock.now_utc());
    if (!pass || pass->kind != usecases::PassOutcome::Kind::Delivered) break;
  }
  round.sender_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The sender's connection stays in the client's share, and its threads live until the round ends.
  if (sender_cpu) (void)sender_cpu->stop(round.sender_cpu);
  if (station.count("SELECT COUNT(*) FROM integration_outbox WHERE status = 'sent'") != kSenderEvents)
    round.error = "not every event was sent";

  const auto bodies = receiver.event_bodies();
  if (bodies.size() != kSenderBatches) round.error = "the receiver did not keep every batch";
  const auto bare_loop = [&](LoopCpu& cpu) {
    const auto timed = loop_on_fresh_receiver(own_process, cpu, [&](const auto& url, const auto& before_close) {
      return bare_curl_posts(url, bodies, before_close);
    });
    if (!timed.ok) round.error = "the bare libcurl loop failed";
    return timed.seconds;
  };
  const auto floor_loop = [&] { round.floor_seconds = bare_loop(round.floor_cpu); };
  if (!own_process) {  // the client's loop is printed for the receiver program's rounds only
    floor_loop();
    return round;
  }
  const auto posts = client_posts_of(bodies);
  if (!posts) round.error = "a body the receiver got does not read as an events request";
  const auto client_loop = [&] {
    const auto timed = loop_on_fresh_receiver(
        own_process, round.client_cpu,
        [&](const auto& url, const auto& before_close) { return posts && client_posts(url, *posts, before_close); });
    if (!timed.ok) round.error = "the client's loop failed";
    round.client_seconds = timed.seconds;
  };
  const auto busy_floor_loop = [&] {
    const BusyThreads beside(2);  // started and stopped outside the loop's time
    round.busy_floor_seconds = bare_loop(round.busy_floor_cpu);
  };
  std::vector<std::function<void()>> loops{floor_loop, client_loop, busy_floor_loop};
  std::shuffle(loops.begin(), loops.end(), order);
  for (const auto& loop : loops) loop();
  return round;
}

// Sender and floor alternate over nine rounds; each side's figure is its median round, so a
// burst of load on the machine moves one round of one side, not the ratio.
constexpr int kRounds = 9;

struct SideMedians {
  double sender_seconds = 0;
  double floor_seconds = 0;
  double client_seconds = 0;
  double busy_floor_seconds = 0;
  LoopCpu sender_cpu, floor_cpu, client_cpu, busy_floor_cpu;  // each figure its own median
};

LoopCpu median_cpu_of(const std::vector<LoopCpu>& loops) {
  std::vector<double> receiver, own;
  for (const auto& loop : loops) {
    receiver.push_back(loop.receiver_ms);
    own.push_back(loop.own_ms);
  }
  return LoopCpu{median_of(receiver), median_of(own)};
}

SideMedians run_rounds(benchmark::State& state, bool own_process) {
  std::vector<double> sender_rounds, floor_rounds, client_rounds, busy_floor_rounds;
  std::vector<LoopCpu> sender_cpu, floor_cpu, client_cpu, busy_floor_cpu;
  std::mt19937 order(20261230);  // the same sequence in every run
  for (int i = 0; i < kRounds; ++i) {
    const auto round = sender_round(own_process, order);
    if (!round.error.empty()) state.SkipWithError(round.error.c_str());
    sender_rounds.push_back(round.sender_seconds);
    floor_rounds.push_back(round.floor_seconds);
    client_rounds.push_back(round.client_seconds);
    busy_floor_rounds.push_back(round.busy_floor_seconds);
    sender_cpu.push_back(round.sender_cpu);
    floor_cpu.push_back(round.floor_cpu);
    client_cpu.push_back(round.client_cpu);
    busy_floor_cpu.push_back(round.busy_floor_cpu);
  }
  return SideMedians{median_of(sender_rounds),     median_of(floor_rounds),      median_of(client_rounds),
                     median_of(busy_floor_rounds), median_cpu_of(sender_cpu),    median_cpu_of(floor_cpu),
                     median_cpu_of(client_cpu),    median_cpu_of(busy_floor_cpu)};
}

void BM_SenderDeliversTenThousand(benchmark::State& state) {
  SideMedians apart, together;
  for (auto _ : state) {
    apart = run_rounds(state, true);
    together = run_rounds(state, false);
    state.SetIterationTime(apart.sender_seconds);
  }
  state.counters["events_per_s"] = kSenderEvents / apart.sender_seconds;
  state.counters["floor_events_per_s"] = kSenderEvents / apart.floor_seconds;
  state.counters["ratio_to_floor"] = apart.sender_seconds / apart.floor_seconds;
  state.counters["ratio_in_one_process"] = together.sender_seconds / together.floor_seconds;
  state.counters["client_ratio_to_floor"] = apart.client_seconds / apart.floor_seconds;
  state.counters["peak_rss_kib"] = static_cast<double>(sender_peak_rss_kib());
  state.counters["receiver_cpu_ms_sender"] = apart.sender_cpu.receiver_ms;
  state.counters["receiver_cpu_ms_floor"] = apart.floor_cpu.receiver_ms;
  state.counters["ratio_to_floor_beside_busy_threads"] = apart.sender_seconds / apart.busy_floor_seconds;
  std::printf("integration sender: %d events in %.3f s (%.0f events/s); bare libcurl floor %.3f s (medians of %d)\n",
              kSenderEvents, apart.sender_seconds, kSenderEvents / apart.sender_seconds, apart.floor_seconds, kRounds);
  std::printf("our client in a bare loop: %.3f s, ratio to the floor %.2f; the sender over it %.2f\n",
              apart.client_seconds, apart.client_seconds / apart.floor_seconds,
              apart.sender_seconds / apart.client_seconds);
  std::printf(
      "processor time per round: the receiver %.1f ms under the sender, %.1f under the floor, %.1f under our client; "
      "the sender's process %.1f ms, the floor's %.1f, our client's %.1f\n",
      apart.sender_cpu.receiver_ms, apart.floor_cpu.receiver_ms, apart.client_cpu.receiver_ms, apart.sender_cpu.own_ms,
      apart.floor_cpu.own_ms, apart.client_cpu.own_ms);
  std::printf(
      "the floor beside two busy threads: %.3f s, the receiver %.1f ms a round; "
      "its ratio to the floor %.2f, the sender over it %.2f\n",
      apart.busy_floor_seconds, apart.busy_floor_cpu.receiver_ms, apart.busy_floor_seconds / apart.floor_seconds,
      apart.sender_seconds / apart.busy_floor_seconds);
  std::printf("in one process with the receiver: sender %.3f s, floor %.3f s, ratio %.2f\n", together.sender_seconds,
              together.floor_seconds, together.sender_seconds / together.floor_seconds);
  std::printf("ratio integration_sender = BM_SenderDeliversTenThousand/bare_libcurl_posts = %.2f\n",
              apart.sender_seconds / apart.floor_seconds);
}
BENCHMARK(BM_SenderDeliversTenThousand)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
