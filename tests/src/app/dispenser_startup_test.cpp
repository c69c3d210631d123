#include "app/dispenser_startup.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "fakes/pump_simulator.hpp"
#include "infrastructure/datasources/dispenser_serial/port_poll_task.hpp"
#include "infrastructure/datasources/dispenser_serial/serial_receiver.hpp"
#include "infrastructure/repositories/dispenser_read_repository.hpp"
#include "shared/ctx/dispenser_routing.hpp"
#include "shared/ctx/liveness.hpp"
#include "shared/ctx/port_reload.hpp"
#include "src/shared/ctx/station_fixture.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;

class DispenserStartup : public ::testing::Test {
 protected:
  DispenserStartup() : pump({{1, 50}, {2, 50}, {7, 50}}) {
    station.exec(
        "INSERT INTO dispenser_ports (id, protocol, port_name, port_speed, device_id) VALUES ('p1', 'BlueSky', '" +
        pump.port_path() + "', 9600, 'singleton')");
    add_dispenser("d1", "Alpha", "Active");
    add_nozzle("n1", "d1", 1);
    add_dispenser("d9", "Zulu", "Inactive");  // in the map and index, never polled
    add_nozzle("n9", "d9", 7);
    ctx = std::make_shared<ctx::CommandContext>(station.context());
    station.app().state.manage(ctx);
  }
  ~DispenserStartup() override {
    if (auto slot = station.app().state.try_get<ctx::PortManagerSlot>()) slot->set(nullptr);
    dispenser_serial::wait_port_tasks_stopped(3s);
    dispenser_serial::wait_serial_receivers_stopped(3s);  // their handler reaches the station
  }
  void add_dispenser(const std::string& id, const std::string& name, const std::string& state) {
    station.exec(
        "INSERT INTO dispensers (id, name, base_address, port_id, state, dispenser_type, device_id) VALUES ('" + id +
        "', '" + name + "', 1, 'p1', '" + state + "', 'FuelLiquid', 'singleton')");
  }
  void add_nozzle(const std::string& id, const std::string& dispenser, int address) {
    station.exec("INSERT INTO nozzles (id, dispenser_id, address, device_id) VALUES ('" + id + "', '" + dispenser +
                 "', " + std::to_string(address) + ", 'singleton')");
  }
  // Serial answers published to the front end so far.
  std::vector<std::string> serial_events() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : station.desktop().events()) {
      if (name == "HubEvent" && payload.starts_with("{\"DispenserSerial\"")) out.push_back(payload);
    }
    return out;
  }
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  std::optional<bool> online(const std::string& id) {
    for (const auto& [d, on] : ctx::dispenser_liveness(*ctx, ctx::kSilenceTimeout)) {
      if (d == id) return on;
    }
    return std::nullopt;
  }

  fakes::DefaultPumpSimulator pump;
  ctx::testing::Station station;
  std::shared_ptr<ctx::CommandContext> ctx;
};

TEST_F(DispenserStartup, StoredDispensersAreReadWithPortsAndNozzles) {
  auto loaded = repositories::load_station_dispensers(*station.store());
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ(loaded->at(0).id, std::optional<std::string>("d1"));
  ASSERT_TRUE(loaded->at(0).port.has_value());
  EXPECT_EQ(loaded->at(0).port->port_name, pump.port_path());
  EXPECT_EQ(loaded->at(0).port->protocol, records::DispenserProtocolType::BlueSky);
  ASSERT_EQ(loaded->at(0).nozzles.size(), 1u);
  EXPECT_EQ(loaded->at(1).state, records::DispenserState::Inactive);
  EXPECT_EQ(polled_dispensers(*loaded).size(), 1u);

  station.exec("UPDATE dispensers SET deleted_at = '2026-01-02T00:00:00+00:00' WHERE id = 'd9'");
  EXPECT_EQ(repositories::load_station_dispensers(*station.store())->size(), 1u);
  station.exec("UPDATE dispensers SET state = 'Sleeping' WHERE id = 'd1'");
  EXPECT_FALSE(repositories::load_station_dispensers(*station.store()).has_value());
}

TEST_F(DispenserStartup, AnswersArePublishedAndKeepTheDispenserOnline) {
  auto start_receiver = start_dispenser_link(station.app(), *station.store());
  // Map and index hold every dispenser; only the active one is routed.
  EXPECT_TRUE(ctx->dispensers().contains("d9"));
  EXPECT_EQ(ctx->nozzle_index().copy().at("n9"), "d9");
  const auto manager = ctx->port_manager().copy();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->nozzle_routes.contains("n1"));
  EXPECT_FALSE(manager->nozzle_routes.contains("n9"));
  EXPECT_TRUE(manager->codecs.contains(pump.port_path()));
  ASSERT_TRUE(station.app().state.try_get<ctx::PortReloadServices>());

  start_receiver(ctx);
  ASSERT_TRUE(wait_until([&] { return !serial_events().empty(); }));
  EXPECT_NE(serial_events().front().find(R"("nozzle":"n1","side":"d1")"), std::string::npos) << serial_events().front();
  EXPECT_EQ(online("d1"), std::optional<bool>(true));
  EXPECT_EQ(online("d9"), std::nullopt);  // never answered

  // A silent pump: online at exactly 5 s of silence, offline 1 ns later, online again on its next answer.
  pump.set_faults({.silent = true});
  std::this_thread::sleep_for(300ms);  // answers in flight are handled
  station.clock().advance(ctx::kSilenceTimeout);
  EXPECT_EQ(online("d1"), std::optional<bool>(true));
  station.clock().advance(1ns);
  EXPECT_EQ(online("d1"), std::optional<bool>(false));
  pump.set_faults({});
  EXPECT_TRUE(wait_until([&] { return online("d1") == std::optional<bool>(true); }));

  // Routed commands reach the pump; a nozzle without a route is reported to the caller.
  EXPECT_TRUE(ctx::route_dispenser_command(*ctx, ctx::NozzleTarget{"n1", {ctx::DispenserCommandKind::ReadTotal}}));
  EXPECT_TRUE(wait_until([&] {
    for (const auto& e : serial_events()) {
      if (e.find("ReadTotal") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_FALSE(ctx::route_dispenser_command(*ctx, ctx::NozzleTarget{"n9", {ctx::DispenserCommandKind::StopFueling}}));
}

TEST_F(DispenserStartup, ReloadAfterAnEquipmentChangeTakesOverTheLine) {
  start_dispenser_link(station.app(), *station.store())(ctx);
  ASSERT_TRUE(wait_until([&] { return !serial_events().empty(); }));
  add_nozzle("n2", "d1", 2);
  const auto t0 = std::chrono::steady_clock::now();
  ctx::reload_dispenser_ports(station.app(), ctx::port_reload_generation());
  EXPECT_TRUE(ctx->port_manager().copy()->nozzle_routes.contains("n2"));
  ASSERT_TRUE(ctx::route_dispenser_command(*ctx, ctx::NozzleTarget{"n2", {ctx::DispenserCommandKind::ReadTotal}}));
  ASSERT_TRUE(wait_until([&] {
    for (const auto& e : serial_events()) {
      if (e.find(R"("nozzle":"n2")") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_EQ(dispenser_serial::live_port_tasks(pump.port_path()), 1u);
  // The new run's receiver marks liveness in the registered context.
  station.clock().advance(ctx::kSilenceTimeout + 1ns);
  EXPECT_TRUE(wait_until([&] { return online("d1") == std::optional<bool>(true); }));

  // Stopping releases the line.
  ctx->port_manager().set(nullptr);
  EXPECT_TRUE(dispenser_serial::wait_port_tasks_stopped(3s));
  EXPECT_TRUE(platform::SerialPort::open(pump.port_path(), {}).has_value());
}

}  // namespace
}  // namespace dorvant::app
