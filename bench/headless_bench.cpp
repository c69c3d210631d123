// The headless runner in lines mode, as a client sees it:
//   - get_version round trips one at a time (latency, p50/p99 in the counters);
//   - get_version pipelined in batches (commands per second);
//   - cold start: from process start to the first answered command on an empty data folder.
// The runner is found through DORVANT_HEADLESS, else beside this program in ../tools.
// The floor of each is a process that answers every line with the same reply and nothing else
// (`sed -u`, unbuffered, over the same pipes): the round trip, the pipelined rate and the start
// to the first answer of a process that does no work; the ratios (runner / floor) are printed
// after the table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "ratio_report.hpp"
#include "tests/tools/support/headless_runner.hpp"

namespace {

using dorvant::testing::ChildProcess;
using dorvant::testing::headless_runner_argv;
using dorvant::testing::headless_runner_env;
using dorvant::testing::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Runner {
  TempDir own_dir;
  const TempDir& dir;
  std::unique_ptr<ChildProcess> process;

  // On `shared` when given (a data folder that outlives the runner), else on a fresh one.
  explicit Runner(const TempDir* shared = nullptr) : dir(shared ? *shared : own_dir) {
    process = std::make_unique<ChildProcess>(headless_runner_argv(dir.path()),
                                             headless_runner_env(dir.path(), {{"DORVANT_LOG", "error"}}));
  }
  // Asks `get_current_shift` until the core stops answering "app_starting": the moment the
  // initialisation task (pool, migrations, managed state) has finished.
  bool wait_ready() {
    for (int i = 0; i < 100000; ++i) {
      process->write("{\"cmd\":\"get_current_shift\"}\n");
      auto line = process->read_line(30s);
      if (!line) return false;
      if (line->find("app_starting") == std::string::npos) return true;
    }
    return false;
  }
  // The floor's process in place of the runner.
  struct Echo {};
  explicit Runner(Echo) : dir(own_dir) {
    process =
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/sed", "-u", R"(s/.*/{"reply":"0.5.6"}/)"});
  }
  bool round_trip() {
    process->write("{\"cmd\":\"get_version\"}\n");
    auto line = process->read_line(10s);
    return line && *line == R"({"reply":"0.5.6"})";
  }
};

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[index];
}

template <class... Kind>
void round_trips(benchmark::State& state, Kind... kind) {
  Runner runner(kind...);
  if (!runner.round_trip()) {
    state.SkipWithError("the runner did not answer");
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!runner.round_trip()) {
      state.SkipWithError("wrong answer");
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["commands_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_GetVersionRoundTrip(benchmark::State& state) { round_trips(state); }
BENCHMARK(BM_GetVersionRoundTrip)->UseRealTime()->MinTime(2.0);
void BM_RoundTripFloor(benchmark::State& state) { round_trips(state, Runner::Echo{}); }
BENCHMARK(BM_RoundTripFloor)->UseRealTime()->MinTime(2.0);

template <class... Kind>
void pipelined(benchmark::State& state, Kind... kind) {
  Runner runner(kind...);
  if (!runner.round_trip()) {
    state.SkipWithError("the runner did not answer");
    return;
  }
  const auto batch = static_cast<std::size_t>(state.range(0));
  std::string lines;
  for (std::size_t i = 0; i < batch; ++i) lines += "{\"cmd\":\"get_version\"}\n";
  for (auto _ : state) {
    runner.process->write(lines);
    for (std::size_t i = 0; i < batch; ++i)
      if (!runner.process->read_line(10s)) {
        state.SkipWithError("answers missing");
        return;
      }
  }
  state.counters["commands_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
void BM_GetVersionPipelined(benchmark::State& state) { pipelined(state); }
BENCHMARK(BM_GetVersionPipelined)->Arg(256)->UseRealTime()->MinTime(2.0);
void BM_PipelinedFloor(benchmark::State& state) { pipelined(state, Runner::Echo{}); }
BENCHMARK(BM_PipelinedFloor)->Arg(256)->UseRealTime()->MinTime(2.0);

// Times process start to the first answer, each start on `shared` or on a fresh folder; with
// `ready`, to the first answer of a command that needs the started core.
void time_cold_starts(benchmark::State& state, const TempDir* shared, bool ready = false) {
  std::vector<double> millis;
  for (auto _ : state) {
    auto start = Clock::now();
    Runner runner(shared);
    if (!(ready ? runner.wait_ready() : runner.round_trip())) {
      state.SkipWithError("the runner did not answer");
      return;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.PauseTiming();
    runner.process->close_stdin();
    runner.process->wait_exit(30s);
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = percentile(millis, 0.50);
  state.counters["p99_ms"] = percentile(millis, 0.99);
}

void BM_ColdStartToFirstAnswer(benchmark::State& state) { time_cold_starts(state, nullptr); }
BENCHMARK(BM_ColdStartToFirstAnswer)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ColdStartToReady(benchmark::State& state) { time_cold_starts(state, nullptr, true); }
BENCHMARK(BM_ColdStartToReady)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same on a data folder whose database is already migrated: the first start migrates it
// outside the timing, every measured start opens it as the program does on a till.
void BM_ColdStartMigratedFolder(benchmark::State& state) {
  TempDir shared;
  {
    Runner first(&shared);
    first.process->write("{\"cmd\":\"get_current_shift\"}\n");
    first.process->close_stdin();
    first.process->wait_exit(60s);
  }
  time_cold_starts(state, &shared);
}
BENCHMARK(BM_ColdStartMigratedFolder)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ColdStartMigratedFolderToReady(benchmark::State& state) {
  TempDir shared;
  {
    Runner first(&shared);
    first.wait_ready();
    first.process->close_stdin();
    first.process->wait_exit(60s);
  }
  time_cold_starts(state, &shared, true);
}
BENCHMARK(BM_ColdStartMigratedFolderToReady)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Floor of a start: the echo process from its start to its first answer.
void BM_ColdStartFloor(benchmark::State& state) {
  std::vector<double> millis;
  for (auto _ : state) {
    const auto start = Clock::now();
    Runner echo(Runner::Echo{});
    if (!echo.round_trip()) {
      state.SkipWithError("the echo process did not answer");
      return;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.PauseTiming();
    echo.process->close_stdin();
    echo.process->wait_exit(30s);
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = percentile(millis, 0.50);
}
BENCHMARK(BM_ColdStartFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  const std::string start_floor = "BM_ColdStartFloor";
  return dorvant::bench::run_with_ratios(
      argc, argv,
      {{"round trip", "BM_GetVersionRoundTrip", "BM_RoundTripFloor"},
       {"pipelined", "BM_GetVersionPipelined/256", "BM_PipelinedFloor/256"},
       {"cold start", "BM_ColdStartToFirstAnswer", start_floor},
       {"cold start, migrated folder", "BM_ColdStartMigratedFolder", start_floor},
       {"cold start to ready, migrated folder", "BM_ColdStartMigratedFolderToReady", start_floor}});
}
