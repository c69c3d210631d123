// A meter value's way through the till: from the charging service's socket (a fake service in
// this process) to the open order line updated in the station database and the event out on the
// headless runner's output, as a client reads it. One session, meter values sent one at a time,
// each timed from its push to its "CsmsEvent" line (written after the line and the order total
// are stored); p50 and p99 in milliseconds.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/tools/support/ev_station.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ev_percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::ranges::sort(v);
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_MeterValueToLineAndEvent(benchmark::State& state) {
  dorvant::fakes::CsmsServer csms;
  dorvant::testing::EvStation station(csms);
  if (!station.start() || !station.set_up().empty() ||
      !csms.wait_until([&] { return csms.open_streams() == 1; }, 60s)) {
    state.SkipWithError("station not ready");
    return;
  }
  const auto started = station.runner().call("ev_start_charging", station.start_args("100000"));
  if (!started.is_string()) {
    state.SkipWithError("the charge did not start");
    return;
  }
  const auto order = *started.as_string();
  csms.push(dorvant::testing::ev_started_event(order));

  std::vector<double> latency_ms;
  int wh = 0;
  for (auto _ : state) {
    wh += 100;
    const auto at = Clock::now();
    csms.push(dorvant::testing::ev_meter_event(order, wh));
    const auto seen = station.runner().wait_event(
        [&](const dorvant::types::Json& e) {
          const auto* data = e.find("data");
          const auto* energy = data ? data->find("energy_consumed_wh") : nullptr;
          const auto value = energy ? energy->as_f64() : std::unexpected(std::monostate{});
          return dorvant::testing::json_text_of(e.find("type")) == "MeterValuesReceived" && value &&
                 *value == static_cast<double>(wh);
        },
        60s);
    const auto took = std::chrono::duration<double>(Clock::now() - at).count();
    if (seen.is_null()) {
      state.SkipWithError("a meter value never came out");
      return;
    }
    state.SetIterationTime(took);
    latency_ms.push_back(took * 1000.0);
  }
  const auto line = station.stored("SELECT CAST(ROUND(volume * 1000) AS INTEGER) FROM fueling_order");
  if (line != std::to_string(wh)) state.SkipWithError(("the open line holds " + line + " Wh").c_str());
  state.counters["values"] = static_cast<double>(latency_ms.size());
  state.counters["p50_ms"] = ev_percentile(latency_ms, 0.50);
  state.counters["p99_ms"] = ev_percentile(latency_ms, 0.99);
}
BENCHMARK(BM_MeterValueToLineAndEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
