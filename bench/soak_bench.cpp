// Memory of one runner under a mixed day: shop sales, product edits and list reads sent
// together, so that several executor threads allocate at the same time.
//   Each round: four sales opened at once, their lines added to the four at once (one line per
//   order at a time), the four closed at once; beside the openings two product edits and a page of 25 products; every
//   fourth round the whole product list (5 000 products, a long reply). The runner's resident memory (VmRSS) is read
//   at each mark (minutes from the first round: 5, 15 and 30 unless --soak-marks=2,6,12 says otherwise) and sampled
//   every 20 rounds; the counters give it at each mark ("rss_at_5min_mb", split into the anonymous part, the heap
//   and the stacks, "anon_at_5min_mb", and the file-backed and shared part, "file_at_5min_mb": the program's own
//   mapped code and the database's mapped log index), its growth per minute from
//   --soak-flat-from minutes on (10 unless said; least squares over the samples, the goal being none), the peak
//   (VmHWM), the requests and the sales per second.
// Three runs: as the station starts (its arena bound and its trims after bursts in place); with
// MALLOC_ARENA_MAX=2, the same bound without the trims (an allocator setting in the environment
// turns them off); and with MALLOC_ARENA_MAX=64, the allocator's own default on a machine with 8
// cores, untrimmed. --benchmark_filter=as_started runs the first alone; the runs take a process
// each when started apart (--benchmark_filter=<run>).
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::process_status_mb;
using dorvant::testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSoakPassword = "soak-admin-pw";
constexpr int kSoakProducts = 5000;
constexpr int kSalesPerRound = 4;
const char* const kSoldProducts[] = {"soak-000001", "soak-000002", "soak-000003"};

void fill_soak_catalogue(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("BEGIN");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
      "INSERT INTO units (id, name, short_name, device_id, created_at, updated_at, version) "
      "SELECT 'soak-unit-' || i, 'Unit ' || i, 'u', 'dev', 't', 't', 1 FROM n");
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
      "INSERT INTO groups (id, group_type, name, device_id, created_at, updated_at, version) "
      "SELECT 'soak-group-' || i, 'Product', 'Group ' || i, 'dev', 't', 't', 1 FROM n");
  db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kSoakProducts) +
          ") INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
          "device_id, created_at, updated_at, version, image_paths) SELECT printf('soak-%06d', i), 'Product ' || i, "
          "'P' || i, 'Product', 'soak-unit-' || (i % 5 + 1), 'bc-' || i, '' || (i + 1000000), 0, "
          "'soak-group-' || (i % 10 + 1), 'dev', 't', 't', 1, '[]' FROM n");
  db.exec(
      "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
      "version) SELECT id || '-Sale', id, '2026-01-01T00:00:00Z', 2, 'Sale', 'dev', 't', 't', 1 FROM products "
      "WHERE id LIKE 'soak-%'");
  db.exec("COMMIT");
}

struct SoakRunner {
  TempDir dir;
  std::map<std::string, std::string> env;
  std::unique_ptr<ChildProcess> process;
  std::string line;
  std::string failure;  // the first refused answer
  int next_id = 1;

  explicit SoakRunner(std::map<std::string, std::string> extra) : env(std::move(extra)) {
    env.emplace("DORVANT_LOG", "error");
    env.emplace("DORVANT_ADMIN_PASSWORD", kSoakPassword);
  }
  void launch() {
    process = std::make_unique<ChildProcess>(dorvant::testing::headless_runner_argv(dir.path()),
                                             dorvant::testing::headless_runner_env(dir.path(), env));
    process->keep_seen(false);
    process->widen_output_pipe(1 << 20);
  }
  void stop() {
    process->close_stdin();
    process->wait_exit(60s);
  }
  // Sends the requests together and collects their answers by id; false when one is missing or
  // is an error.
  bool batch(const std::vector<std::string>& requests, std::vector<std::string>* answers = nullptr) {
    std::string out;
    std::vector<int> ids;
    for (const auto& r : requests) {
      ids.push_back(next_id++);
      out += R"({"id":)" + std::to_string(ids.back()) + "," + r + "}\n";
    }
    process->write(out);
    std::map<int, std::string> got;
    while (got.size() < ids.size()) {
      if (!process->read_line(line, 120s)) return false;
      if (line.starts_with(R"({"event":)")) continue;
      if (line.find(R"("error":null)") == std::string::npos) {
        failure = line.substr(0, 300);
        return false;
      }
      const int id = std::atoi(line.c_str() + 6);
      got[id] = answers ? line : std::string();
    }
    if (answers) {
      answers->clear();
      for (int id : ids) answers->push_back(got[id]);
    }
    return true;
  }
  bool ready() {
    for (int i = 0; i < 1200; ++i) {
      process->write("{\"cmd\":\"is_login\"}\n");
      if (!process->read_line(line, 120s)) return false;
      if (line.starts_with(R"({"event":)")) continue;
      if (line.find("app_starting") == std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool start() {
    launch();
    if (!ready()) return false;
    stop();
    fill_soak_catalogue(dorvant::testing::runner_station_file(dir.path()));
    launch();
    if (!ready()) return false;
    return batch(
        {std::string(R"("cmd":"login","args":{"params":{"username":"admin","password":")") + kSoakPassword + R"("}})"});
  }
};

std::string soak_data_text(const std::string& line) {
  const std::string key = "\"data\":\"";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  const auto end = line.find('"', at + key.size());
  return line.substr(at + key.size(), end - at - key.size());
}

std::string product_edit(int round, int k) {
  const int i = 100 + (round * 2 + k) % (kSoakProducts - 100);
  char id[32];
  std::snprintf(id, sizeof id, "soak-%06d", i);
  return std::string(R"("cmd":"save_product","args":{"params":{"id":")") + id + R"(","name":"Product )" +
         std::to_string(i) + " edit " + std::to_string(round) + R"(","short_name":"P)" + std::to_string(i) +
         R"(","product_type":"Product","unit_id":"soak-unit-1","bar_code":"bc-)" + std::to_string(i) +
         R"(","article":")" + std::to_string(i + 1000000) +
         R"(","group_id":"soak-group-1","discount_ids":[],"tax_ids":[],"image_paths":[]}})";
}

bool soak_round(SoakRunner& r, int round) {
  std::vector<std::string> first;
  for (int s = 0; s < kSalesPerRound; ++s) first.push_back(R"("cmd":"add_sale_order","args":{"params":{"id":null}})");
  first.push_back(product_edit(round, 0));
  first.push_back(product_edit(round, 1));
  first.push_back(R"("cmd":"get_products_paginated","args":{"params":{"first":0,"rows":25,"page":)" +
                  std::to_string(1 + round * 37 % (kSoakProducts / 25)) +
                  R"(,"sort_field":"Article","sort_order":"Asc","filters":{}}})");
  if (round % 4 == 0) first.push_back(R"("cmd":"get_all_products")");
  std::vector<std::string> answers;
  if (!r.batch(first, &answers)) return false;
  std::vector<std::string> orders;
  for (int s = 0; s < kSalesPerRound; ++s) orders.push_back(soak_data_text(answers[static_cast<std::size_t>(s)]));
  // One line at a time per order, as a till adds them; the four orders at once.
  for (const char* product : kSoldProducts) {
    std::vector<std::string> lines;
    for (const auto& order : orders) {
      lines.push_back(R"("cmd":"add_item_to_order","args":{"params":{"order_id":")" + order + R"(","product_id":")" +
                      product + R"(","count":1}})");
    }
    if (!r.batch(lines)) return false;
  }
  std::vector<std::string> closes;
  for (const auto& order : orders) {
    closes.push_back(R"("cmd":"close_active_order","args":{"params":{"order_id":")" + order +
                     R"(","payments":[{"payment_type":"Cash","summ":6,"delivery":0,"transaction":"","ticket":"",)"
                     R"("data":""}]}})");
  }
  return r.batch(closes);
}

double slope_per_minute(const std::vector<std::pair<double, double>>& samples) {
  if (samples.size() < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : samples) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(samples.size());
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The marks and the start of the flat part, in minutes, as the arguments give them.
std::vector<double> g_marks{5, 15, 30};
double g_flat_from = 10;

std::string mark_name(const char* what, double minutes) {
  std::ostringstream text;
  text << what << "_at_" << minutes << "min_mb";
  return text.str();
}

void BM_MixedDaySoak(benchmark::State& state, const char* run, std::map<std::string, std::string> env) {
  for (auto _ : state) {
    SoakRunner r(env);
    if (!r.start()) {
      state.SkipWithError("the runner did not start");
      return;
    }
    const pid_t pid = r.process->pid();
    const auto start = Clock::now();
    auto minutes_now = [&] { return std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count(); };
    std::vector<std::pair<double, double>> flat_samples;
    std::size_t next_mark = 0;
    int round = 0;
    while (next_mark < g_marks.size()) {
      if (!soak_round(r, round++)) {
        state.SkipWithError(("a round failed: " + r.failure).c_str());
        return;
      }
      const double minutes = minutes_now();
      if (minutes >= g_marks[next_mark]) {
        const double rss = process_status_mb(pid, "VmRSS:");
        const double anon = process_status_mb(pid, "RssAnon:");
        const double file = process_status_mb(pid, "RssFile:") + process_status_mb(pid, "RssShmem:");
        state.counters[mark_name("rss", g_marks[next_mark])] = rss;
        state.counters[mark_name("anon", g_marks[next_mark])] = anon;
        state.counters[mark_name("file", g_marks[next_mark])] = file;
        std::fprintf(stderr, "soak %s: %.1f min, %d rounds, VmRSS %.1f MB (anon %.1f, file and shared %.1f)\n", run,
                     minutes, round, rss, anon, file);
        ++next_mark;
      }
      if (round % 20 == 0 && minutes >= g_flat_from)
        flat_samples.emplace_back(minutes, process_status_mb(pid, "VmRSS:"));
    }
    const double minutes = minutes_now();
    state.counters["rss_growth_mb_per_min_after_flat_from"] = slope_per_minute(flat_samples);
    state.counters["rss_peak_mb"] = process_status_mb(pid, "VmHWM:");
    state.counters["minutes"] = minutes;
    // Each round: the openings, the edits and the page, the whole list every fourth, the lines, the closes.
    const double requests_per_round = static_cast<double>(kSalesPerRound * (2 + std::ssize(kSoldProducts))) + 3 + 0.25;
    state.counters["requests_per_s"] = round * requests_per_round / (minutes * 60);
    state.counters["sales_per_s"] = round * kSalesPerRound / (minutes * 60);
    r.stop();
  }
}
BENCHMARK_CAPTURE(BM_MixedDaySoak, as_started, "as_started", std::map<std::string, std::string>{})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_MixedDaySoak, arenas_2_untrimmed, "arenas_2_untrimmed",
                  std::map<std::string, std::string>{{"MALLOC_ARENA_MAX", "2"}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_MixedDaySoak, arenas_64, "arenas_64",
                  std::map<std::string, std::string>{{"MALLOC_ARENA_MAX", "64"}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// "--soak-marks=5,15,30" (increasing minutes) and "--soak-flat-from=10"; false on another argument.
bool read_soak_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--soak-marks=")) {
      g_marks.clear();
      std::istringstream list{std::string(arg.substr(13))};
      for (std::string item; std::getline(list, item, ',');) {
        const double m = std::strtod(item.c_str(), nullptr);
        if (m <= 0 || (!g_marks.empty() && m <= g_marks.back())) return false;
        g_marks.push_back(m);
      }
      if (g_marks.empty()) return false;
    } else if (arg.starts_with("--soak-flat-from=")) {
      g_flat_from = std::strtod(std::string(arg.substr(17)).c_str(), nullptr);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);  // takes its own --benchmark_* arguments out
  if (!read_soak_arguments(argc, argv)) {
    std::fprintf(stderr, "usage: %s [--soak-marks=5,15,30] [--soak-flat-from=10] [--benchmark_...]\n", argv[0]);
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
