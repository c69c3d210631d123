#include "usecases/fuelling/fueling_close.hpp"

#include <SQLiteCpp/Database.h>

#include <vector>

#include "repositories/equipment/equipment_errors.hpp"
#include "repositories/orders/order_errors.hpp"
#include "usecases/orders/active_order_list.hpp"
#include "usecases/fuelling/fueling_nozzle_state.hpp"
#include "usecases/orders/order_creation.hpp"
#include "usecases/orders/order_nozzle_link.hpp"
#include "usecases/orders/order_readings.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_sync.hpp"
#include "usecases/orders/order_write_lock.hpp"
#include "usecases/usecases_log.hpp"
#include "station/dispenser_ops.hpp"
#include "station/dispenser_routing.hpp"
#include "station/event_hub.hpp"
#include "shared/logging/console.hpp"

namespace dorvant::usecases {

namespace {

using K = station::DispenserCommandKind;

std::string close_fueling_state_text(const records::DispenserFuelingState& s) {
  auto flag = [](const char* name, bool v) { return std::string(name) + ": " + (v ? "true" : "false"); };
  return "DispenserFuelingState { " + flag("nozzle_down", s.nozzle_down) + ", " + flag("pause", s.pause) + ", " +
         flag("start", s.start) + ", " + flag("card", s.card) + ", " + flag("kb_control", s.kb_control) + ", " +
         flag("kb_preset", s.kb_preset) + ", " + flag("is_error", s.is_error) + ", " +
         flag("authorized", s.authorized) + " }";
}

}  // namespace

types::Result<records::OrderEntity> close_fueling(const station::CommandContext& ctx, const std::string& order_id) {
  const auto lock = lock_order_writes(order_id);
  const auto held = find_active_order(ctx.active_orders(), order_id);
  if (!held) return std::unexpected(types::AppError::Dispenser(error_codes::kOrderNotFound));
  std::optional<std::string> stop_nozzle;
  std::optional<records::DispenserProtocolType> protocol;
  if (const auto nozzle = fueling_line_nozzle_id(*held)) {
    auto entry = station::find_dispenser_by_nozzle(ctx, *nozzle);
    if (!entry) {
      usecases_logger()->warn("close_fueling: nozzle {} of order {} is not on any local dispenser", *nozzle, order_id);
    } else if ((*entry)->fueling_state.start) {
      logging::print_line(logging::Console::Out,
                          "Dispenser fueling state:  " + close_fueling_state_text((*entry)->fueling_state));
      return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserIsFueling));
    } else if ((*entry)->settling) {
      return std::unexpected(types::AppError::Dispenser(error_codes::kDispenserIsSettling));
    } else {
      detach_order_from_nozzle(**entry, *nozzle, order_id);
      if (has_open_fueling(*held)) stop_nozzle = *nozzle;
      if ((*entry)->port) protocol = (*entry)->port->protocol;
    }
  }
  if (stop_nozzle) {
    // A pour that may run is stopped (Genuine has no stop); then the preset the pump may still
    // hold is taken off it, since a sale that is gone leaves none on the pump (see disarm_command):
    // a stop takes it back on Shelf, a zero preset on the others. The zero preset is noted before
    // it goes (the pump's answer may come before the route returns) and before the order's armed
    // state is dropped.
    const bool genuine = protocol == records::DispenserProtocolType::Genuine;
    std::vector<station::DispenserCommand> commands;
    if (!genuine) commands.push_back({K::StopFueling});
    if (protocol && disarm_command(*protocol).kind != K::StopFueling) commands.push_back(disarm_command(*protocol));
    if (commands.back().kind == K::PresetVolume) note_disarm_sent(ctx, *stop_nozzle, order_id);
    fueling_nozzles(ctx.app().state).with([&](auto& nozzles) {
      auto& state = nozzles[*stop_nozzle];
      if (state.armed && state.armed->order_id == order_id) state.armed.reset();
    });
    for (const auto& command : commands) {
      if (auto sent = station::route_dispenser_command(ctx, station::NozzleTarget{*stop_nozzle, command}); !sent) {
        usecases_logger()->warn("close_fueling: stop not sent to {}: {}", *stop_nozzle,
                                types::fmt_app_error(sent.error()));
      }
    }
  }
  auto settled = DORVANT_TRY(
      complete_fueling(ctx.store(), *held, catalogue_line_pricing(), stored_product_balance(), ctx.clock().now_utc()));
  replace_active_order(ctx.active_orders(), settled);
  if (const auto nozzle = fueling_line_nozzle_id(settled)) {
    if (auto entry = station::find_dispenser_by_nozzle(ctx, *nozzle)) {
      for (auto& n : (*entry)->nozzles) {
        if (n.id == *nozzle) {
          n.fueling_order_id.reset();
          break;
        }
      }
      station::emit_hub_event(ctx.app(), records::HubEvent{records::hub::Dispenser{**entry}});
    }
  }
  // The pour is settled whatever the queue says; a change record that could not be written is
  // logged, and the order's close queues it whole again.
  if (settled.id) {
    if (auto pushed = ctx.store().in_transaction([&](SQLite::Database& tx) { return push_order(tx, *settled.id); });
        !pushed) {
      usecases_logger()->warn("settled order {} not queued for the central server: {}", *settled.id,
                              types::fmt_app_error(pushed.error()));
    }
  }
  return settled;
}

}  // namespace dorvant::usecases
