#pragma once
// The floor of a poll cycle on the serial link: the request's and the answer's bytes crossing a
// pseudo-terminal pair at 1.04 ms a byte (9600 baud), the far end answering as soon as the last
// request byte is in, and nothing else: bytes × 1.04 ms plus the turnaround of the pair itself.
// Included by the serial link bench after its table of wire cases (`kWireCases`).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "raw_pty.hpp"

namespace {

// Writes `n` bytes one at a time, 1.04 ms apart.
void paced_write(int fd, int n) {
  const char byte = 0x55;
  for (int i = 0; i < n; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(1040));
    if (::write(fd, &byte, 1) != 1) return;  // the other end has gone
  }
}

bool read_exactly(int fd, int n) {
  char buf[64];
  int got = 0;
  while (got < n) {
    const auto r = ::read(fd, buf, static_cast<std::size_t>(std::min<int>(n - got, sizeof buf)));
    if (r <= 0) return false;
    got += static_cast<int>(r);
  }
  return true;
}

void BM_PollCycleWireFloor(benchmark::State& state) {
  const auto& c = kWireCases[state.range(0)];
  state.SetLabel(std::string(dorvant::types::enum_name(c.protocol)));
  dorvant::bench::RawPty line;
  if (!line.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int near = line.near();
  const int far = line.far();
  std::thread pump([&] {
    while (read_exactly(far, c.request_bytes)) paced_write(far, c.answer_bytes);
  });
  std::vector<double> cycles_ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    paced_write(near, c.request_bytes);
    if (!read_exactly(near, c.answer_bytes)) {
      state.SkipWithError("the far end stopped");
      break;
    }
    cycles_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  line.close_near();
  pump.join();
  std::ranges::sort(cycles_ms);
  const double wire_ms = (c.request_bytes + c.answer_bytes) * 1.04;
  const double p50 = cycles_ms.empty() ? 0 : cycles_ms[cycles_ms.size() / 2];
  state.counters["wire_ms"] = wire_ms;
  state.counters["p50_ms"] = p50;
  state.counters["turnaround_ms"] = p50 - wire_ms;
}
BENCHMARK(BM_PollCycleWireFloor)
    ->DenseRange(0, static_cast<int>(std::size(kWireCases)) - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

}  // namespace
