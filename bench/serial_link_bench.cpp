// The serial link against simulated pumps on pseudo-terminals, paced at the real byte rate of
// 9600 baud (1.04 ms a byte): how long a poll cycle takes against its limit, 1.2 × (the wire
// time of request and answer + the cycle's own waits: 10 ms for a command, 5 ms pause; an answer
// ends when its frame is whole, with no wait after its last byte), and what four busy ports of
// sixteen nozzles each cost.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/dispenser_port_manager.hpp"

namespace {

using namespace std::chrono_literals;
using namespace dorvant;
using records::DispenserProtocolType;

records::DispenserEntity dispenser(const std::string& id, const std::string& port, int first, int count) {
  records::DispenserEntity d;
  d.id = id;
  d.name = id;
  records::DispenserPortEntity p;
  p.id = "p-" + port;
  p.port_name = port;
  p.port_speed = 9600;
  p.protocol = DispenserProtocolType::BlueSky;
  d.port = p;
  for (int i = 0; i < count; ++i) {
    records::NozzleEntity n;
    n.id = id + "-n" + std::to_string(i);
    n.address = static_cast<std::uint8_t>(first + i);
    d.nozzles.push_back(n);
  }
  return d;
}

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One status poll of one dispenser: the request and the answer on the wire.
struct WireCase {
  DispenserProtocolType protocol;
  int request_bytes;
  int answer_bytes;
};
constexpr WireCase kWireCases[] = {
    {DispenserProtocolType::BlueSky, 5, 6},  // F5 a A2 D5 c / F5 a A3 s D5 c
    {DispenserProtocolType::Sanki, 9, 11},   // 10 02 d d '@' crc 10 03 / ... '@' n s ...
    {DispenserProtocolType::Shelf, 7, 9},    // 2D a i 07 01 crc / 2D a i 09 81 S F crc
    {DispenserProtocolType::Azt, 9, 7},      // 7F G A A' 31 4E 03 03 K / 7F 02 s s' 03 03 K
    {DispenserProtocolType::Genuine, 6, 6},  // A5 a 03 00 01 crc / A5 a 03 01 s crc
};

void BM_PollCycleVsWireTime(benchmark::State& state) {
  const auto& c = kWireCases[state.range(0)];
  const auto name = dorvant::types::enum_name(c.protocol);
  state.SetLabel(std::string(name));
  const auto pump = fakes::make_pump_simulator(name, {{1, 50}});
  pump->set_faults({.byte_time = 1040us});
  auto d = dispenser("d1", pump->port_path(), 1, 1);
  d.port->protocol = c.protocol;
  d.base_address = 1;
  auto started = dispenser_serial::start_port_manager({d});
  auto& answers = *started.answers;
  // The line is open and answering, with its configuration reads done.
  for (int i = 0; i < 5; ++i) answers.receive();
  std::vector<double> polls_ms;
  auto last = std::chrono::steady_clock::now();
  const auto t0 = last;
  for (auto _ : state) {
    auto got = answers.receive();
    benchmark::DoNotOptimize(got.item);
    const auto now = std::chrono::steady_clock::now();
    polls_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  const double cycle_ms =
      std::chrono::duration<double, std::milli>(last - t0).count() / static_cast<double>(state.iterations());
  const double wire_ms = (c.request_bytes + c.answer_bytes) * 1.04;
  const double part_waits_ms = 10 + 5;
  std::ranges::sort(polls_ms);
  state.counters["wire_ms"] = wire_ms;
  state.counters["limit_ms"] = 1.2 * (wire_ms + part_waits_ms);
  state.counters["cycle_ms"] = cycle_ms;
  state.counters["p50_ms"] = polls_ms[polls_ms.size() / 2];
  state.counters["p95_ms"] = polls_ms[polls_ms.size() * 95 / 100];
  state.counters["ratio"] = cycle_ms / (wire_ms + part_waits_ms);
  started.manager.reset();
  dispenser_serial::wait_port_tasks_stopped(3s);
}
BENCHMARK(BM_PollCycleVsWireTime)
    ->DenseRange(0, static_cast<int>(std::size(kWireCases)) - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// Four ports of sixteen nozzles (one dispenser each), a pour running on every port, answers
// handed to a handler through the receiver.
void BM_FourPortsSixteenNozzles(benchmark::State& state) {
  std::vector<std::unique_ptr<fakes::DefaultPumpSimulator>> pumps;
  std::vector<records::DispenserEntity> ds;
  fakes::PumpSimulator::NozzleList nozzles;
  for (int a = 1; a <= 16; ++a) nozzles.emplace_back(static_cast<std::uint8_t>(a), 50);
  for (int p = 0; p < 4; ++p) {
    pumps.push_back(std::make_unique<fakes::DefaultPumpSimulator>(nozzles, 100));
    pumps.back()->set_faults({.byte_time = 1040us});
    ds.push_back(dispenser("d" + std::to_string(p), pumps.back()->port_path(), 1, 16));
  }
  auto started = dispenser_serial::start_port_manager(ds);
  std::atomic<std::uint64_t> handled{0};
  std::atomic<std::size_t> most_queued{0};
  auto answers = started.answers;
  auto stats = std::make_shared<dispenser_serial::ReceiverStats>();
  dispenser_serial::start_serial_receiver(
      answers,
      [&](const records::DispenserResponse&) {
        ++handled;
        most_queued = std::max(most_queued.load(), answers->queued());
      },
      stats);
  // A pour on nozzle 1 of every port.
  for (int p = 0; p < 4; ++p) {
    const auto& route = started.manager->nozzle_routes.at("d" + std::to_string(p) + "-n0");
    route.sender->send({route.address, {dispenser_serial::DispenserCommandKind::PresetVolume, 100000, 5000}});
    pumps[p]->lift(1);
    route.sender->send({route.address, {dispenser_serial::DispenserCommandKind::StartFueling}});
  }
  std::this_thread::sleep_for(500ms);
  for (auto _ : state) {
    const auto h0 = handled.load();
    const auto c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["answers_per_s"] = static_cast<double>(handled.load() - h0) / secs;
    state.counters["cpu_s_per_s"] = (cpu_seconds() - c0) / secs;
  }
  state.counters["most_queued"] = static_cast<double>(most_queued.load());
  // From a port task publishing an answer to the handler taking it, over the whole run.
  state.counters["worst_lag_ms"] = std::chrono::duration<double, std::milli>(stats->worst_lag()).count();
  started.manager.reset();
  dispenser_serial::wait_port_tasks_stopped(3s);
  dispenser_serial::wait_serial_receivers_stopped(3s);  // its handler uses this frame
}
BENCHMARK(BM_FourPortsSixteenNozzles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#include "serial_wire_floor.hpp"

BENCHMARK_MAIN();
