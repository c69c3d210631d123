#include "app/dispenser_startup.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "fakes/pump_simulator.hpp"
#include "devices/dispenser_serial/port_poll_task.hpp"
#include "devices/dispenser_serial/serial_receiver.hpp"
#include "repositories/equipment/dispenser_repository.hpp"
#include "station/dispenser_routing.hpp"
#include "station/liveness.hpp"
#include "station/port_reload.hpp"
#include "records/order_records.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::app {
namespace {

using namespace std::chrono_literals;

// Every protocol's pumps, one run each: the link behaves the same whatever the line speaks.
class DispenserStartup : public ::testing::TestWithParam<std::string> {
 protected:
  DispenserStartup()
      : pump_line(fakes::make_pump_simulator(GetParam(), {{1, 50}, {2, 50}, {7, 50}})), pump(*pump_line) {
    dorvant::testing::rows::port("p1", GetParam(), pump.port_path()).device("singleton").insert(*station.store());
    add_dispenser("d1", "Alpha", "Active");
    add_nozzle("n1", "d1", 1);
    add_dispenser("d9", "Zulu", "Inactive");  // in the map and index, never polled
    add_nozzle("n9", "d9", 7);
    ctx = std::make_shared<station::CommandContext>(station.context());
    station.app().state.manage(ctx);
  }
  ~DispenserStartup() override {
    if (auto slot = station.app().state.try_get<station::PortManagerSlot>()) slot->set(nullptr);
    dispenser_serial::wait_port_tasks_stopped(3s);
    dispenser_serial::wait_serial_receivers_stopped(3s);  // their handler reaches the station
  }
  void add_dispenser(const std::string& id, const std::string& name, const std::string& state) {
    dorvant::testing::rows::dispenser(id)
        .name(name)
        .port("p1")
        .state(state)
        .device("singleton")
        .insert(*station.store());
  }
  void add_nozzle(const std::string& id, const std::string& dispenser, int address) {
    dorvant::testing::rows::nozzle(id, dispenser).address(address).device("singleton").insert(*station.store());
  }
  // Serial answers published to the front end so far.
  std::vector<std::string> serial_events() {
    std::vector<std::string> out;
    for (const auto& [name, payload] : station.desktop().events()) {
      if (name == "HubEvent" && payload.starts_with("{\"DispenserSerial\"")) out.push_back(payload);
    }
    return out;
  }
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  std::optional<bool> online(const std::string& id) {
    for (const auto& [d, on] : station::dispenser_liveness(*ctx, station::kSilenceTimeout)) {
      if (d == id) return on;
    }
    return std::nullopt;
  }

  std::unique_ptr<fakes::PumpSimulator> pump_line;
  fakes::PumpSimulator& pump;
  station::testing::Station station;
  std::shared_ptr<station::CommandContext> ctx;
};

TEST_P(DispenserStartup, StoredDispensersAreReadWithPortsAndNozzles) {
  auto loaded = repositories::load_dispensers(*station.store(), false);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ(loaded->at(0).id, std::optional<std::string>("d1"));
  ASSERT_TRUE(loaded->at(0).port.has_value());
  EXPECT_EQ(loaded->at(0).port->port_name, pump.port_path());
  EXPECT_EQ(types::enum_name(loaded->at(0).port->protocol), GetParam());
  ASSERT_EQ(loaded->at(0).nozzles.size(), 1u);
  EXPECT_EQ(loaded->at(1).state, records::DispenserState::Inactive);
  EXPECT_EQ(polled_dispensers(*loaded).size(), 1u);

  station.exec("UPDATE dispensers SET deleted_at = '2026-01-02T00:00:00+00:00' WHERE id = 'd9'");
  EXPECT_EQ(repositories::load_dispensers(*station.store(), false)->size(), 1u);
  // A stored state that is no known variant reads as Active: the station still starts.
  station.exec("UPDATE dispensers SET state = 'Sleeping' WHERE id = 'd1'");
  const auto lenient = repositories::load_dispensers(*station.store(), false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->at(0).state, records::DispenserState::Active);
}

TEST_P(DispenserStartup, AnswersArePublishedAndKeepTheDispenserOnline) {
  auto start_receiver = start_dispenser_link(station.app(), *station.store());
  // Map and index hold every dispenser; only the active one is routed.
  EXPECT_TRUE(ctx->dispensers().contains("d9"));
  EXPECT_EQ(ctx->nozzle_index().copy().at("n9"), "d9");
  const auto manager = ctx->port_manager().copy();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->nozzle_routes.contains("n1"));
  EXPECT_FALSE(manager->nozzle_routes.contains("n9"));
  EXPECT_TRUE(manager->codecs.contains(pump.port_path()));
  ASSERT_TRUE(station.app().state.try_get<station::PortReloadServices>());

  // A loaded dispenser reads as an idle pump, so only a change is published: the nozzle is lifted.
  pump.lift(1);
  start_receiver(ctx);
  // Configuration reads (Sanki, Azt) are published as their parser gives them, without a side;
  // the status polls name the side (and the nozzle, unless a Sanki side answers as a whole) and
  // keep the dispenser online.
  const std::string named = GetParam() == "Sanki" ? R"("side":"d1")" : R"("nozzle":"n1","side":"d1")";
  ASSERT_TRUE(wait_until([&] {
    for (const auto& e : serial_events()) {
      if (e.find(named) != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_TRUE(wait_until([&] { return online("d1") == std::optional<bool>(true); }));
  EXPECT_EQ(online("d9"), std::nullopt);  // never answered

  // A silent pump: online at exactly 5 s of silence, offline 1 ns later, online again on its next answer.
  pump.set_faults({.silent = true});
  std::this_thread::sleep_for(300ms);  // answers in flight are handled
  station.clock().advance(station::kSilenceTimeout);
  EXPECT_EQ(online("d1"), std::optional<bool>(true));
  station.clock().advance(1ns);
  EXPECT_EQ(online("d1"), std::optional<bool>(false));
  pump.set_faults({});
  EXPECT_TRUE(wait_until([&] { return online("d1") == std::optional<bool>(true); }));

  // Routed commands reach the pump; a nozzle without a route is reported to the caller.
  EXPECT_TRUE(
      station::route_dispenser_command(*ctx, station::NozzleTarget{"n1", {station::DispenserCommandKind::ReadTotal}}));
  EXPECT_TRUE(wait_until([&] {
    for (const auto& e : serial_events()) {
      if (e.find("ReadTotal") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_FALSE(station::route_dispenser_command(
      *ctx, station::NozzleTarget{"n9", {station::DispenserCommandKind::StopFueling}}));
}

TEST_P(DispenserStartup, ReloadAfterAnEquipmentChangeTakesOverTheLine) {
  pump.lift(1);  // a change from the idle pump a loaded dispenser reads as, so it is published
  start_dispenser_link(station.app(), *station.store())(ctx);
  ASSERT_TRUE(wait_until([&] { return !serial_events().empty(); }));
  add_nozzle("n2", "d1", 2);
  station::reload_dispenser_ports(station.app(), station::port_reload_generation());
  EXPECT_TRUE(ctx->port_manager().copy()->nozzle_routes.contains("n2"));
  ASSERT_TRUE(
      station::route_dispenser_command(*ctx, station::NozzleTarget{"n2", {station::DispenserCommandKind::ReadTotal}}));
  ASSERT_TRUE(wait_until([&] {
    for (const auto& e : serial_events()) {
      if (e.find(R"("nozzle":"n2")") != std::string::npos) return true;
    }
    return false;
  }));
  // The station clock was not advanced, so the new run took the line without waiting out the old
  // run's silence window.
  EXPECT_EQ(dispenser_serial::live_port_tasks(pump.port_path()), 1u);
  // The new run's receiver marks liveness in the registered context.
  station.clock().advance(station::kSilenceTimeout + 1ns);
  EXPECT_TRUE(wait_until([&] { return online("d1") == std::optional<bool>(true); }));

  // Stopping releases the line.
  ctx->port_manager().set(nullptr);
  EXPECT_TRUE(dispenser_serial::wait_port_tasks_stopped(3s));
  EXPECT_TRUE(platform::SerialPort::open(pump.port_path(), {}).has_value());
}

// An open order whose fuelling line is still pouring (no d_move) on nozzle `nozzle`.
records::OrderEntity pouring_order(std::optional<std::string> id, const std::string& nozzle) {
  records::OrderEntity o;
  o.id = std::move(id);
  records::OrderItemEntity goods;
  goods.id = "item-goods";
  records::OrderItemEntity fuel;
  fuel.id = "item-fuel";
  records::FuelingOrderEntity f;
  f.id = "fo-1";
  f.order_item_id = "item-fuel";
  f.nozzle_id = nozzle;
  fuel.fueling_order = f;
  o.items = {goods, fuel};
  o.fueling_order_item_id = "item-fuel";
  return o;
}

TEST(FuelingLinkRestore, PourInFlightFindsItsNozzleAgain) {
  struct Case {
    std::string name;
    std::function<void(records::OrderEntity&)> change;
    std::optional<std::string> linked;  // the link nozzle n2 gets, none when it gets none
  };
  const std::vector<Case> cases = {
      {"still pouring", [](auto&) {}, "order-1"},
      {"pour ended", [](auto& o) { o.items[1].fueling_order->d_move = types::UtcTime{}; }, std::nullopt},
      {"fuelling line not among the items", [](auto& o) { o.fueling_order_item_id = "item-gone"; }, std::nullopt},
      {"no fuelling line", [](auto& o) { o.fueling_order_item_id.reset(); }, std::nullopt},
      {"line without a fuelling order", [](auto& o) { o.items[1].fueling_order.reset(); }, std::nullopt},
      {"no items", [](auto& o) { o.items.clear(); }, std::nullopt},
      {"nozzle not in the map", [](auto& o) { o.items[1].fueling_order->nozzle_id = "n-gone"; }, std::nullopt},
      {"first item with the line's id counts",
       [](auto& o) {
         o.items[0].id = "item-fuel";  // the goods line shadows the fuelling line
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    station::DispenserMap map;
    for (const std::string id : {"d1", "d2"}) {
      records::DispenserEntity d;
      d.id = id;
      records::NozzleEntity n;
      n.id = id == "d1" ? "n1" : "n2";
      d.nozzles = {n};
      map.insert(id, d);
    }
    auto order = pouring_order("order-1", "n2");
    c.change(order);
    station::testing::LogCapture log("dorvant_lib::app::init");
    const auto restored = restore_fueling_links({order}, map);
    EXPECT_EQ(restored, c.linked ? 1u : 0u) << c.name;
    EXPECT_EQ(map.get("d2")->nozzles[0].fueling_order_id, c.linked) << c.name;
    EXPECT_EQ(map.get("d1")->nozzles[0].fueling_order_id, std::nullopt) << c.name;
    const auto lines = log.lines();
    const bool logged =
        std::find(lines.begin(), lines.end(), "info Restored 1 in-flight fueling link(s) after restart") != lines.end();
    EXPECT_EQ(logged, c.linked.has_value()) << c.name;
  }

  // Several orders: each finds its own nozzle; an order without an id still counts, with an empty link.
  station::DispenserMap map;
  records::DispenserEntity d;
  d.id = "d1";
  for (const std::string id : {"n1", "n2", "n3"}) {
    records::NozzleEntity n;
    n.id = id;
    n.fueling_order_id = "stale";
    d.nozzles.push_back(n);
  }
  map.insert("d1", d);
  station::testing::LogCapture log("dorvant_lib::app::init");
  EXPECT_EQ(restore_fueling_links({pouring_order("o1", "n1"), pouring_order(std::nullopt, "n3")}, map), 2u);
  const auto nozzles = map.get("d1")->nozzles;
  EXPECT_EQ(nozzles[0].fueling_order_id, std::optional<std::string>("o1"));
  EXPECT_EQ(nozzles[1].fueling_order_id, std::optional<std::string>("stale"));  // untouched
  EXPECT_EQ(nozzles[2].fueling_order_id, std::nullopt);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "info Restored 2 in-flight fueling link(s) after restart"),
            lines.end());
}

INSTANTIATE_TEST_SUITE_P(Protocols, DispenserStartup,
                         ::testing::Values("BlueSky", "Korvane", "Sanki", "Shelf", "Azt", "Genuine"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace dorvant::app
