// The dispenser answer path against simulated pumps on pseudo-terminals and a real station
// database: how long an answer takes from the pump's last byte on the wire to its "HubEvent" in
// the process, and to its event line on the headless runner's output as a client reads it; what
// one write of a pour's running figures costs; how many answers a second four busy ports of
// sixteen nozzles deliver to it without losing any, and how long a start takes from the call to
// its preset frame on the wire. After the run, "ratio" lines set the answer-to-event p50 and p99
// against those of one byte across a pseudo-terminal, and the running figures' write against its
// raw SQL floor.
#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/dispenser_startup.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "usecases/fuelling/fueling_response_support.hpp"
#include "usecases/fuelling/fueling_start.hpp"
#include "fakes/pump_simulator.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "devices/dispenser_serial/dispenser_port_manager.hpp"
#include "devices/dispenser_serial/serial_receiver.hpp"
#include "migration/migrator.hpp"
#include "station/command_context.hpp"
#include "repositories/fuelling/fueling_order_repository.hpp"
#include "tests/tools/support/child_process.hpp"
#include "tests/tools/support/pump_station.hpp"

namespace {

using namespace std::chrono_literals;
using namespace dorvant;
using Clock = std::chrono::steady_clock;

// The front end as the benchmark sees it: when each "HubEvent" went out and what it was.
class TimedDesktop final : public host::Desktop {
 public:
  void emit(std::string_view event, std::string_view payload) override {
    const auto at = Clock::now();
    if (event != "HubEvent") return;
    std::lock_guard lock(mutex_);
    events_.emplace_back(at, std::string(payload.substr(0, std::min<std::size_t>(payload.size(), 24))));
  }
  bool set_title(std::string_view, std::string_view, std::string&) override { return true; }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}
  std::vector<std::pair<Clock::time_point, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> events_;
};

// A migrated station on a temporary folder: AI-92 at 12500 in tank t1, `ports` BlueSky ports of
// `nozzles` nozzles each (dispenser "d<p>", nozzles "d<p>-n<a>" at bus addresses 1..nozzles).
struct AnswerStation {
  testing::TempDir dir;
  std::vector<std::unique_ptr<fakes::PumpSimulator>> pumps;
  host::AppHandle app;
  TimedDesktop desktop;
  std::shared_ptr<station::CommandContext> ctx;

  AnswerStation(int ports, int nozzles, std::chrono::microseconds byte_time) {
    auto pool = database::ConnectionPool::connect(database::database_url(dir.path() / "station.db"));
    if (!pool) return;
    {
      auto lease = (*pool)->acquire();
      if (!lease || !migration::run_pending(lease->db())) return;
      seed(lease->db(), ports, nozzles, byte_time);
    }
    app.desktop = &desktop;
    app.state.manage(std::make_shared<database::DataStore>(*pool, std::nullopt));
    station::register_station_state(app, std::nullopt);
    auto built = station::require_command_context(app);
    if (!built) return;
    ctx = *built;
    app.state.manage(ctx);
    app::start_dispenser_link(app, ctx->store())(ctx);
  }
  ~AnswerStation() {
    if (auto slot = app.state.try_get<station::PortManagerSlot>()) slot->set(nullptr);
    dispenser_serial::wait_port_tasks_stopped(3s);
    dispenser_serial::wait_serial_receivers_stopped(3s);
  }

  void seed(SQLite::Database& db, int ports, int nozzles, std::chrono::microseconds byte_time) {
    const std::string stamps = "'dev', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', NULL, 1";
    db.exec(
        "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
        "device_id, created_at, updated_at, deleted_at, version) VALUES ('p1', 'AI-92', 'AI-92', 'FuelLiquid', 'u1', "
        "'bc1', 'a1', '0', 'g1', " +
        stamps + ")");
    db.exec(
        "INSERT INTO prices (id, product_id, start_time, value, price_type, device_id, created_at, updated_at, "
        "deleted_at, version) VALUES ('pr1', 'p1', '2025-01-01T00:00:00+00:00', '12500', 'Sale', " +
        stamps + ")");
    db.exec(
        "INSERT INTO tanks (id, name, balance, volume_max, product_id, device_id, created_at, updated_at, deleted_at, "
        "version) VALUES ('t1', 'Tank', '100000', '200000', 'p1', " +
        stamps + ")");
    fakes::PumpSimulator::NozzleList list;
    for (int a = 1; a <= nozzles; ++a) list.emplace_back(static_cast<std::uint8_t>(a), 12500);
    for (int p = 0; p < ports; ++p) {
      pumps.push_back(fakes::make_pump_simulator("BlueSky", list, 100));
      pumps.back()->set_faults({.byte_time = byte_time});
      const auto d = "d" + std::to_string(p);
      db.exec("INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES ('port" +
              std::to_string(p) + "', 'BlueSky', '" + pumps.back()->port_path() + "', 9600, 'singleton')");
      db.exec("INSERT INTO dispensers (id, name, base_address, port_id, state, dispenser_type, device_id) VALUES ('" +
              d + "', '" + d + "', 1, 'port" + std::to_string(p) + "', 'Active', 'FuelLiquid', 'singleton')");
      for (int a = 1; a <= nozzles; ++a) {
        db.exec("INSERT INTO nozzles (id, dispenser_id, address, tank_id, device_id) VALUES ('" + d + "-n" +
                std::to_string(a) + "', '" + d + "', " + std::to_string(a) + ", 't1', 'singleton')");
      }
    }
  }

  bool start(const std::string& nozzle, const std::string& litres) {
    records::DispenserStartDTO dto;
    dto.nozzle_id = nozzle;
    dto.preset_type = records::PresetType::Volume;
    dto.preset = *types::Decimal::parse(litres);
    dto.price = *types::Decimal::parse("12500");
    return usecases::start_fueling_usecase(*ctx, dto, repositories::table_hold_targets()).has_value();
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::ranges::sort(v);
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One pour at 9600 baud pacing: each "HubEvent" set against the last answer the pump finished
// writing before it (polls are sequential, one answer in flight at a time). Ten seconds of the
// pour give about 380 events, so the p99 is not left to the second-largest of a hundred.
void BM_WireToHubEvent(benchmark::State& state) {
  AnswerStation station(1, 1, 1040us);
  if (!station.ctx || !station.start("d0-n1", "500")) {
    state.SkipWithError("station not ready");
    return;
  }
  station.pumps[0]->lift(1);
  for (auto _ : state) std::this_thread::sleep_for(10s);
  const auto answers = station.pumps[0]->answer_times();
  std::vector<double> latency_us;
  for (const auto& [at, what] : station.desktop.events()) {
    const auto after = std::ranges::upper_bound(answers, at);
    if (after == answers.begin()) continue;
    latency_us.push_back(std::chrono::duration<double, std::micro>(at - *std::prev(after)).count());
  }
  state.counters["events"] = static_cast<double>(latency_us.size());
  state.counters["p50_us"] = percentile(latency_us, 0.50);
  state.counters["p99_us"] = percentile(latency_us, 0.99);
}
BENCHMARK(BM_WireToHubEvent)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same through the headless runner, as a client sees it: a pour at 9600 baud pacing, each
// "HubEvent" line set against the last answer the pump finished writing before the client read
// the line.
void BM_RunnerWireToEventLine(benchmark::State& state) {
  testing::PumpStation station("BlueSky", 100);
  station.pump().set_faults({.byte_time = 1040us});
  if (!station.start() || !station.set_up().empty()) {
    state.SkipWithError("runner not ready");
    return;
  }
  auto& child = station.runner().child();
  station.pump().lift(1);
  station.runner().send("start_fueling", station.preset_args("Volume", "500"));
  // When each event line was read, and whether it tells the pump's state (DispenserSerial: sent
  // before any database write) or the order's (ActiveOrder: sent after its write).
  std::vector<std::pair<Clock::time_point, bool>> lines;
  for (auto _ : state) {
    const auto until = Clock::now() + 4s;
    std::string line;
    while (Clock::now() < until) {
      if (!child.read_line(line, 100ms)) continue;
      const auto at = Clock::now();
      if (line.find("\"event\":\"HubEvent\"") == std::string::npos) continue;
      lines.emplace_back(at, line.find("\"DispenserSerial\"") != std::string::npos);
    }
  }
  const auto answers = station.pump().answer_times();
  std::vector<double> latency_ms, pump_state_ms;
  for (const auto& [at, pump_state] : lines) {
    const auto after = std::ranges::upper_bound(answers, at);
    if (after == answers.begin()) continue;
    const double ms = std::chrono::duration<double, std::milli>(at - *std::prev(after)).count();
    latency_ms.push_back(ms);
    if (pump_state) pump_state_ms.push_back(ms);
  }
  state.counters["events"] = static_cast<double>(latency_ms.size());
  state.counters["p50_ms"] = percentile(latency_ms, 0.50);
  state.counters["p99_ms"] = percentile(latency_ms, 0.99);
  state.counters["max_ms"] = latency_ms.empty() ? 0 : *std::ranges::max_element(latency_ms);
  state.counters["serial_p50_ms"] = percentile(pump_state_ms, 0.50);
  state.counters["serial_p99_ms"] = percentile(pump_state_ms, 0.99);
}
BENCHMARK(BM_RunnerWireToEventLine)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One write of a pour's running figures as the answer path makes it (one per reading that moved,
// committed to the write-ahead log without waiting for the disk): the commit that every
// following answer of the station, and the reading's event, waits for.
void BM_FuelingLineWrite(benchmark::State& state) {
  AnswerStation station(1, 1, 0us);
  if (!station.ctx || !station.start("d0-n1", "500")) {
    state.SkipWithError("station not ready");
    return;
  }
  auto pour = *usecases::fueling_line_of(station.ctx->active_orders().copy().front())->fueling_order;
  std::vector<double> write_us;
  std::uint32_t volume = 0;
  for (auto _ : state) {
    pour.volume = *types::Decimal::from_parts(volume += 10, 2);
    const auto t0 = Clock::now();
    if (!repositories::update_fueling_figures(station.ctx->store(), pour, station.ctx->clock().now_utc())) {
      state.SkipWithError("write failed");
      return;
    }
    write_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  state.counters["p50_us"] = percentile(write_us, 0.50);
  state.counters["p99_us"] = percentile(write_us, 0.99);
}
BENCHMARK(BM_FuelingLineWrite)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// Four ports of sixteen nozzles, a pour with its order on every nozzle, unpaced lines: answers
// handled a second by the real answer path, and the answers the receiver had to skip (none).
void BM_FourPortsSixteenPours(benchmark::State& state) {
  AnswerStation station(4, 16, 0us);
  if (!station.ctx) {
    state.SkipWithError("station not ready");
    return;
  }
  for (int p = 0; p < 4; ++p) {
    for (int a = 1; a <= 16; ++a) {
      if (!station.start("d" + std::to_string(p) + "-n" + std::to_string(a), "900")) {
        state.SkipWithError("start refused");
        return;
      }
      station.pumps[static_cast<std::size_t>(p)]->lift(static_cast<std::uint8_t>(a));
    }
  }
  std::this_thread::sleep_for(1s);
  const auto answered = [&] {
    std::size_t n = 0;
    for (const auto& pump : station.pumps) n += pump->answer_times().size();
    return n;
  };
  for (auto _ : state) {
    const auto e0 = station.desktop.events().size();
    const auto a0 = answered();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(3s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    state.counters["answers_per_s"] = static_cast<double>(answered() - a0) / secs;
    state.counters["hub_events_per_s"] = static_cast<double>(station.desktop.events().size() - e0) / secs;
  }
  std::size_t pouring = 0;
  for (const auto& d : station.ctx->dispensers().values()) pouring += d.fueling_state.start ? 1 : 0;
  state.counters["ports_pouring"] = static_cast<double>(pouring);
}
BENCHMARK(BM_FourPortsSixteenPours)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// From the start of a fuelling to the pump having read its preset frame, on a line paced at 9600
// baud (the polls are a few bytes; a preset frame is the only long request).
void BM_StartToPresetOnWire(benchmark::State& state) {
  AnswerStation station(1, 1, 1040us);
  if (!station.ctx) {
    state.SkipWithError("station not ready");
    return;
  }
  auto& pump = *station.pumps[0];
  const auto preset_seen = [&] {
    return std::ranges::any_of(pump.requests(), [](const fakes::Bytes& r) { return r.size() > 6; });
  };
  std::this_thread::sleep_for(300ms);
  std::vector<double> latency_ms;
  for (auto _ : state) {
    pump.clear_requests();
    const auto t0 = Clock::now();
    if (!station.start("d0-n1", "10")) {
      state.SkipWithError("start refused");
      return;
    }
    while (!preset_seen() && Clock::now() - t0 < 2s) std::this_thread::sleep_for(50us);
    latency_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    state.PauseTiming();
    station.ctx->active_orders().set({});  // the nozzle is free for the next start
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = percentile(latency_ms, 0.50);
  state.counters["p99_ms"] = percentile(latency_ms, 0.99);
}
BENCHMARK(BM_StartToPresetOnWire)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

#include "fueling_floor.hpp"
#include "ratio_report.hpp"

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(
      argc, argv,
      {{"answer_to_event_p50", "BM_WireToHubEvent", "BM_PtyByteToReaderFloor", "p50_us"},
       {"answer_to_event_p99", "BM_WireToHubEvent", "BM_PtyByteToReaderFloor", "p99_us"},
       {"fueling_line_write_p50", "BM_FuelingLineWrite", "BM_FuelingLineWriteFloor", "p50_us"},
       {"fueling_line_write_p99", "BM_FuelingLineWrite", "BM_FuelingLineWriteFloor", "p99_us"}});
}
