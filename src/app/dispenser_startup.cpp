/*
 * Brings the stored dispensers into shared state and their serial ports into operation, in two
 * phases. start_dispenser_link fills the map and the nozzle index before start_ports opens the
 * link, then hands back a function to be called later, once a command context exists. Between the
 * two, restore_fueling_links can write running pours into the same map. Decoded answers then pass
 * from the receiver through handle_dispenser_response.
 */
#include "app/dispenser_startup.hpp"

#include <algorithm>
#include <chrono>

#include "records/order_records.hpp"
#include "usecases/fuelling/fueling_response.hpp"
#include "devices/dispenser_serial/dispenser_port_manager.hpp"
#include "repositories/equipment/dispenser_repository.hpp"
#include "station/command_context.hpp"
#include "station/port_reload.hpp"
#include "shared/host/executor.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::app {

namespace {

auto startup_log() { return logging::logger("dorvant_lib::app::init"); }

// Passed to each of the two waits at stop, which run one after the other, so the limits add up: 3
// s + 3 s = 6 s.
inline constexpr std::chrono::seconds kPortStopWait{3};

// Serves the start-up and, through the reload services, later port starts. The answers handle
// stays inside the returned closure, because the ports start before there is a context to handle
// answers with.
station::PortReloadServices::Started start_ports(const std::vector<records::DispenserEntity>& dispensers) {
  auto started = dispenser_serial::start_port_manager(polled_dispensers(dispensers));
  station::PortReloadServices::Started out;
  out.manager = started.manager;
  out.start_receiver = [answers = started.answers](std::shared_ptr<station::CommandContext> ctx) {
    if (!ctx) return;
    dispenser_serial::start_serial_receiver(
        answers, [ctx](const records::DispenserResponse& r) { handle_dispenser_response(*ctx, r); });
  };
  return out;
}

}  // namespace

void handle_dispenser_response(const station::CommandContext& ctx, const records::DispenserResponse& response) {
  usecases::handle_dispenser_response(ctx, response);
}

std::vector<records::DispenserEntity> polled_dispensers(const std::vector<records::DispenserEntity>& dispensers) {
  std::vector<records::DispenserEntity> out;
  for (const auto& d : dispensers) {
    if (station::polled_dispenser(d)) out.push_back(d);
  }
  return out;
}

std::size_t restore_fueling_links(const std::vector<records::OrderEntity>& orders, station::DispenserMap& dispensers) {
  std::size_t restored = 0;
  for (const auto& order : orders) {
    if (!order.fueling_order_item_id || order.items.empty()) continue;
    const auto item = std::find_if(order.items.begin(), order.items.end(), [&](const records::OrderItemEntity& i) {
      return i.id == order.fueling_order_item_id;
    });
    if (item == order.items.end() || !item->fueling_order || item->fueling_order->d_move) continue;
    const auto& nozzle_id = item->fueling_order->nozzle_id;
    // The visit has no early exit, so this flag turns the remaining calls into no-ops after a
    // match: one order links at most one nozzle and counts once, even if two dispensers list the
    // same nozzle id.
    bool linked = false;
    dispensers.for_each_mut([&](records::DispenserEntity& d) {
      if (linked) return;
      for (auto& n : d.nozzles) {
        if (n.id == nozzle_id) {
          n.fueling_order_id = order.id;
          linked = true;
          ++restored;
          return;
        }
      }
    });
  }
  if (restored > 0) startup_log()->info("Restored {} in-flight fueling link(s) after restart", restored);
  return restored;
}

StartSerialReceiver start_dispenser_link(host::AppHandle& app, const database::DataStore& store) {
  auto map = std::make_shared<station::DispenserMap>();
  auto index = std::make_shared<station::NozzleIndex>();
  auto slot = std::make_shared<station::PortManagerSlot>();
  app.state.manage(map);
  app.state.manage(index);
  app.state.manage(slot);
  // Whatever was registered first is what commands see.
  map = app.state.try_get<station::DispenserMap>();
  index = app.state.try_get<station::NozzleIndex>();
  slot = app.state.try_get<station::PortManagerSlot>();

  auto services = std::make_shared<station::PortReloadServices>();
  services->load_dispensers = [](const database::DataStore& s) { return repositories::load_dispensers(s, false); };
  services->start_port_manager = [](const std::vector<records::DispenserEntity>& ds) { return start_ports(ds); };
  app.state.manage(services);

  auto loaded = repositories::load_dispensers(store, false);
  if (!loaded) {
    startup_log()->error("Can't load dispensers: {}", types::fmt_app_error(loaded.error()));
    // Going on with an empty list still fills the slot and registers the stop hook.
    loaded = std::vector<records::DispenserEntity>{};
  }
  // Maps nozzle id to dispenser id; if two dispensers list the same nozzle, the later one in the
  // list wins.
  index->with([&](auto& by_nozzle) {
    for (const auto& d : *loaded) {
      if (!d.id) continue;
      for (const auto& n : d.nozzles) {
        if (n.id) by_nozzle[*n.id] = *d.id;
      }
    }
  });
  // Not narrowed to polled dispensers: one with an id but no port still enters the map, while
  // start_ports filters for itself.
  for (const auto& d : *loaded) {
    if (d.id) map->insert(*d.id, d);
  }

  auto started = start_ports(*loaded);
  slot->set(started.manager);
  if (app.executor) {
    // Stopping releases every port: the senders go, the tasks close their lines and end.
    // The receivers end after their tasks, once the answers still queued are handled.
    app.executor->on_stop([slot] {
      // The hook captures the slot rather than the manager started above, so it clears whichever
      // manager is there by then.
      slot->set(nullptr);
      dispenser_serial::wait_port_tasks_stopped(kPortStopWait);
      dispenser_serial::wait_serial_receivers_stopped(kPortStopWait);
    });
  }
  // Returning a member of a local would copy it without the explicit move.
  return std::move(started.start_receiver);
}

}  // namespace dorvant::app
