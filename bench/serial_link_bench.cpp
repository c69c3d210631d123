// The serial link against simulated pumps on pseudo-terminals, paced at the real byte rate of
// 9600 baud (1.04 ms a byte): how long a poll cycle takes against the wire-time limit, and what
// four busy ports of sixteen nozzles each cost.
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "fakes/pump_simulator.hpp"
#include "infrastructure/datasources/dispenser_serial/dispenser_port_manager.hpp"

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

// One status poll of one dispenser: request 5 bytes, answer 6 bytes on the wire, plus the
// cycle's own waits (10 ms for a command, 5 ms pause) and the 15 ms frame gap that ends the answer.
void BM_PollCycleVsWireTime(benchmark::State& state) {
  fakes::DefaultPumpSimulator pump({{1, 50}});
  pump.set_faults({.byte_time = 1040us});
  auto started = dispenser_serial::start_port_manager({dispenser("d1", pump.port_path(), 1, 1)});
  auto& answers = *started.answers;
  answers.receive();  // the line is open and answering
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto got = answers.receive();
    benchmark::DoNotOptimize(got.item);
  }
  const double cycle_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                          static_cast<double>(state.iterations());
  const double wire_ms = (5 + 6) * 1.04 + 10 + 5 + 15;
  state.counters["wire_limit_ms"] = wire_ms;
  state.counters["cycle_ms"] = cycle_ms;
  state.counters["ratio"] = cycle_ms / wire_ms;
  started.manager.reset();
  dispenser_serial::wait_port_tasks_stopped(3s);
}
BENCHMARK(BM_PollCycleVsWireTime)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(100);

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
  dispenser_serial::start_serial_receiver(answers, [&](const records::DispenserResponse&) {
    ++handled;
    most_queued = std::max(most_queued.load(), answers->queued());
  });
  // A pour on nozzle 1 of every port.
  for (int p = 0; p < 4; ++p) {
    const auto& route = started.manager->nozzle_routes.at("d" + std::to_string(p) + "-n0");
    route.sender->send({route.address, {ctx::DispenserCommandKind::PresetVolume, 100000, 5000}});
    pumps[p]->lift(1);
    route.sender->send({route.address, {ctx::DispenserCommandKind::StartFueling}});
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
  started.manager.reset();
  dispenser_serial::wait_port_tasks_stopped(3s);
}
BENCHMARK(BM_FourPortsSixteenNozzles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
