/*
 * Turns posted, changed and deleted orders and opened or closed shifts into queued integration
 * events. For orders, a document is built and saved as a snapshot before its event is queued; the
 * saved snapshot is what a later change is compared with and what a deletion marks. For shifts,
 * the shift payload goes first and the tank measurements follow. Work after a shift close runs
 * through an installed background runner, so installation has to come before it; otherwise that
 * call does nothing.
 */
#include "usecases/integration/integration_hooks.hpp"

#include <algorithm>
#include <mutex>

#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/document_source_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_local.hpp"
#include "usecases/integration/integration_vocabulary.hpp"
#include "usecases/integration/order_document.hpp"
#include "usecases/integration/reconciliation.hpp"
#include "usecases/integration/shift_events.hpp"
#include "usecases/orders/order_hooks.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;
using repo::IntegrationEventType;
using types::Json;

// What start-up installed: the clock of the hooks and the runner of background tasks.
struct InstalledIntegration {
  // Guards the two fields below, which installing, uninstalling and the shift close may touch from
  // different threads.
  std::mutex mutex;
  // Not owned: the clock must outlive the hooks and also any background task already handed to the
  // runner.
  const types::Clock* clock = nullptr;
  BackgroundRunner runner;
};

// One state for the whole process, built on first use; the language makes that first construction
// thread-safe.
InstalledIntegration& installed_integration() {
  static InstalledIntegration state;
  return state;
}

void warn_hook(std::string_view hook, std::string_view id, const types::AppError& error) {
  usecases_logger()->warn("integration: {} {}: {}", hook, id, types::fmt_app_error(error));
}

// The lease ends with this function, so callers hold no connection from it when they go on to
// steps that take the store themselves.
types::Result<std::optional<entity::orders::Model>> load_order_row(const database::DataStore& store,
                                                                   std::string_view order_id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::find_integration_row<entity::orders::Entity>(database::Conn(lease.db()), order_id);
}

// A reading as a measurement number: the decimal of the double at `places`, 0 when it has none.
double measured(double reading, std::uint32_t places) {
  const auto decimal = types::decimal_from_f64(reading);
  return decimal ? types::decimal_to_f64(*decimal, places) : 0.0;
}

Json measurement_reference(std::string id, std::string name) {
  Json out = Json::object();
  out.set("id", Json(std::move(id)));
  out.set("name", Json(std::move(name)));
  return out;
}

// The measurement object of one tank snapshot.
types::Result<Json> build_measurement(const database::Conn& conn, const entity::shifts::Model& shift,
                                      const records::ShiftData& tank, std::string_view kind,
                                      types::UtcTime measured_at) {
  std::optional<entity::tanks::Model> matched;
  // The range is checked before the cast to eight bits: a number of 300 would otherwise wrap to 44
  // and could match another tank.
  if (tank.number >= 0 && tank.number <= 127) {
    // A failed look-up is no match, as two rows at one address are none.
    auto rows = repo::device_tanks_at(conn, shift.device_id, static_cast<std::uint8_t>(tank.number));
    if (rows && rows->size() == 1) matched = std::move(rows->front());
  }
  Json out = Json::object();
  out.set("density", Json(measured(tank.density, 4)));
  // The id is built from the shift, the kind and the tank number, so the same snapshot yields the
  // same id again: shift "S1", "close" and tank 3 give "S1:close:3", distinct from "S1:open:3".
  out.set("id", Json(shift.id + ":" + std::string(kind) + ":" + std::to_string(tank.number)));
  out.set("level_mm", Json(measured(tank.level_current, 3)));
  out.set("measured_at", Json(types::local_rfc3339(measured_at)));
  if (matched) {
    auto product = repo::find_integration_row<entity::products::Entity>(conn, matched->product_id);
    // A failed look-up or a missing product row costs only the name, which becomes empty; the
    // product id still comes from the tank row.
    std::string name = product && *product ? std::move((*product)->name) : std::string();
    out.set("product", measurement_reference(matched->product_id, std::move(name)));
    out.set("tank", measurement_reference(matched->id, matched->name));
  } else {
    // Without a single matching tank the product is null and the tank is known by its number, such
    // as "number:3", with the snapshot's own gas text as its name.
    out.set("product", Json());
    out.set("tank", measurement_reference("number:" + std::to_string(tank.number), tank.gas));
  }
  out.set("source", Json("manual"));
  out.set("temperature", Json(measured(tank.temperature, 3)));
  out.set("volume", Json(measured(tank.volume_current, 3)));
  out.set("water_mm", Json(measured(tank.level_water, 3)));
  return out;
}

// One reading other than zero is enough for a tank to count as measured; the comparison is exact,
// with no tolerance.
bool all_readings_zero(const records::ShiftData& tank) {
  return tank.temperature == 0.0 && tank.density == 0.0 && tank.level_current == 0.0 && tank.volume_current == 0.0 &&
         tank.level_water == 0.0;
}

Json wrapped(std::string_view key, Json value) {
  Json out = Json::object();
  out.set(key, std::move(value));
  return out;
}

// The two steps are independent: a failed shift event is logged and reconciliation still runs.
// Without a shift id only reconciliation is done. Errors end in the log because no caller is
// waiting for them.
void run_after_shift_close(const std::shared_ptr<database::DataStore>& store, const std::optional<std::string>& id,
                           const types::Clock& clock) {
  if (id) {
    if (auto emitted = emit_integration_shift_event(*store, *id, true, clock.now_utc()); !emitted)
      warn_hook("on_shift_closed", *id, emitted.error());
  }
  if (auto reconciled = auto_reconcile(*store, clock); !reconciled)
    usecases_logger()->warn("integration: автосверка после закрытия смены: {}",
                            types::fmt_app_error(reconciled.error()));
}

}  // namespace

// The checks that need only the order and settings come first, so the device configuration is
// loaded only for a moved order of a listed type. With check_start false the start time is
// ignored.
types::Result<bool> document_hook_applies(const database::DataStore& store, const entity::orders::Model& order,
                                          const repo::IntegrationSettings& settings, bool check_start) {
  if (!settings.enabled || !order.d_move) return false;
  const std::string_view code = document_type_code(order.order_type);
  if (std::find(settings.doc_types.begin(), settings.doc_types.end(), code) == settings.doc_types.end()) return false;
  const auto config = DORVANT_TRY(repo::load_device_config(store));
  // An order counts as this device's own under either identifier, the UUID or the optional device
  // id.
  const bool own = order.device_id == config.device_uuid || (config.device_id && order.device_id == *config.device_id);
  if (!own) return false;
  // The bound is inclusive: an order moved exactly at start_at still applies. The move date can be
  // read here because the first check turned away orders without one.
  if (check_start && settings.start_at && *order.d_move < *settings.start_at) return false;
  return true;
}

types::Result<void> on_posted(const database::DataStore& store, std::string_view order_id, types::UtcTime now) {
  // Without the integration no document applies (document_hook_applies): the order is not read,
  // nor the settings' secrets opened; a row not made yet is made by the full load.
  if (DORVANT_TRY(repo::stored_integration_enabled(store)) == std::optional<bool>(false)) return {};
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  // Still needed after the check above, which stops only on a stored false; a setting with no
  // stored value gets this far.
  if (!settings.enabled) return {};
  const auto order = DORVANT_TRY(load_order_row(store, order_id));
  if (!order || order->deleted_at) return {};
  if (!DORVANT_TRY(document_hook_applies(store, *order, settings, true))) return {};
  const auto document = DORVANT_TRY(build_order_document(store, order_id));
  // Saved even for a document without items, which queues no event: on_changed works only from a
  // snapshot, so items added later can still be sent.
  DORVANT_TRY(repo::save_document_snapshot(store, document, false, std::nullopt, now));
  if (document.items.empty()) return {};
  DORVANT_TRY(repo::enqueue_document_event(store, order_id, IntegrationEventType::DocumentPosted, now));
  return {};
}

// Catches up on orders moved in the given span. The result counts the orders found there,
// including those skipped. The first error ends the run, and what was queued before it stays.
types::Result<std::size_t> queue_posted_since(const database::DataStore& store, types::UtcTime from,
                                              types::UtcTime now) {
  std::vector<entity::orders::Model> orders;
  {
    // The lease is given back before the loop, since on_posted takes connections of its own.
    auto lease = DORVANT_TRY(store.acquire());
    orders = DORVANT_TRY(repo::orders_moved_between(database::Conn(lease.db()), from, now));
  }
  for (const auto& order : orders) {
    // An existing snapshot marks an order as already handled, so repeating a span does not post it
    // again.
    if (order.deleted_at || DORVANT_TRY(repo::find_document_snapshot(store, order.id))) continue;
    DORVANT_TRY(on_posted(store, order.id, now));
  }
  return orders.size();
}

// Starts from the snapshot, not the order: an order that never got one, or whose snapshot is
// marked deleted, is left alone.
types::Result<void> on_changed(const database::DataStore& store, std::string_view order_id, types::UtcTime now) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, order_id));
  if (!snapshot || snapshot->deleted) return {};
  const auto document = DORVANT_TRY(build_order_document(store, order_id));
  if (document.checksum == snapshot->checksum) return {};
  // The snapshot is renewed even while the integration is off, only without an event, so the next
  // change is compared with the latest saved state.
  DORVANT_TRY(repo::save_document_snapshot(store, document, false, std::nullopt, now));
  if (!settings.enabled) return {};
  if (!document.items.empty()) {
    DORVANT_TRY(repo::enqueue_document_event(store, order_id, IntegrationEventType::DocumentPosted, now));
  } else if (!repo::payload_items_empty(*snapshot)) {
    // Reads the snapshot loaded before the save, so it still tells of the former items. Going from
    // two items to none queues a cancellation; going from none to none queues nothing.
    DORVANT_TRY(repo::enqueue_document_event(store, order_id, IntegrationEventType::DocumentCancelled, now));
  }
  return {};
}

// Acts only on orders that have a move date. The deletion time is the row's own, or now when the
// row has none.
types::Result<void> on_deleted(const database::DataStore& store, std::string_view order_id, types::UtcTime now) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  const auto order = DORVANT_TRY(load_order_row(store, order_id));
  if (!order || !order->d_move) return {};
  const std::string deleted_at = types::row_time_or_now(order->deleted_at, now);
  const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, order_id));
  if (!settings.enabled) {
    // With the integration off, an existing snapshot is still marked deleted, but none is created
    // and no event is queued.
    if (snapshot) DORVANT_TRY(repo::set_snapshot_status(store, order_id, deleted_at, now));
    return {};
  }
  if (snapshot) {
    DORVANT_TRY(repo::set_snapshot_status(store, order_id, deleted_at, now));
  } else {
    // An order deleted before it had a snapshot gets one already marked deleted, provided it would
    // have applied for posting; an order moved before start_at therefore ends here without a
    // cancellation.
    if (!DORVANT_TRY(document_hook_applies(store, *order, settings, true))) return {};
    const auto document = DORVANT_TRY(build_order_document(store, order_id));
    DORVANT_TRY(repo::save_document_snapshot(store, document, true, deleted_at, now));
  }
  DORVANT_TRY(repo::enqueue_document_event(store, order_id, IntegrationEventType::DocumentCancelled, now));
  return {};
}

// Queues one event for the shift and then one for each tank with readings. An error on the way
// returns at once, leaving the events queued so far in place.
types::Result<void> emit_integration_shift_event(const database::DataStore& store, std::string_view shift_id,
                                                 bool closing, types::UtcTime now) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  if (!settings.enabled) return {};
  std::optional<entity::shifts::Model> shift;
  {
    auto lease = DORVANT_TRY(store.acquire());
    shift = DORVANT_TRY(repo::find_integration_shift(database::Conn(lease.db()), shift_id));
  }
  if (!shift || shift->deleted_at) return {};
  auto payload = DORVANT_TRY(build_shift_payload(store, shift_id, closing));
  DORVANT_TRY(repo::enqueue_integration_event(
      store, shift_id, closing ? IntegrationEventType::ShiftClosed : IntegrationEventType::ShiftOpened,
      wrapped("shift", std::move(payload)), now));
  // A closing shift without a close time has already had its shift event queued, but its
  // measurements would have no time to carry, so they are left out.
  if (closing && !shift->d_close) return {};
  const auto tanks = closing ? parse_shift_data_close(*shift) : parse_shift_data_open(*shift);
  const types::UtcTime measured_at = closing ? *shift->d_close : shift->d_open;
  // Measurements are gathered under one lease and queued only after it ends, because queuing takes
  // the store itself.
  std::vector<Json> measurements;
  {
    auto lease = DORVANT_TRY(store.acquire());
    const database::Conn conn(lease.db());
    for (const auto& tank : tanks) {
      if (all_readings_zero(tank)) continue;
      measurements.push_back(
          DORVANT_TRY(build_measurement(conn, *shift, tank, closing ? "close" : "open", measured_at)));
    }
  }
  for (auto& measurement : measurements) {
    // The id is copied in a statement of its own: the call below moves the measurement away, and
    // the order in which arguments are evaluated is not fixed.
    const std::string id = *measurement.find("id")->as_string();
    DORVANT_TRY(repo::enqueue_integration_event(store, id, IntegrationEventType::TankMeasured,
                                                wrapped("measurement", std::move(measurement)), now));
  }
  return {};
}

void install_integration_hooks(const types::Clock& clock, BackgroundRunner run_in_background) {
  {
    auto& state = installed_integration();
    const std::lock_guard lock(state.mutex);
    state.clock = &clock;
    state.runner = std::move(run_in_background);
  }
  // Adapts a function that takes a time to the hook form without one; the clock is read at each
  // call, not at installation.
  const auto body = [&clock](auto hook) {
    return [&clock, hook](const database::DataStore& store, const std::string& order_id) -> types::Result<void> {
      return hook(store, order_id, clock.now_utc());
    };
  };
  order_hooks().set(
      OrderHooks{.on_posted = body(on_posted), .on_deleted = body(on_deleted), .on_changed = body(on_changed)});
}

// Clears the state and replaces the order hooks with empty ones. A task already given to the
// runner holds its own clock pointer and is not recalled.
void uninstall_integration_hooks() {
  {
    auto& state = installed_integration();
    const std::lock_guard lock(state.mutex);
    state.clock = nullptr;
    state.runner = nullptr;
  }
  order_hooks().set(OrderHooks{});
}

// Does nothing unless a clock, a runner and a store are present. A missing shift id does not stop
// it: reconciliation still runs.
void start_after_shift_close(std::shared_ptr<database::DataStore> store, std::optional<std::string> shift_id) {
  auto& state = installed_integration();
  const types::Clock* clock = nullptr;
  BackgroundRunner runner;
  {
    // The runner is copied under the lock and called outside it, so a runner that executes the
    // task in place does not hold the mutex meanwhile.
    const std::lock_guard lock(state.mutex);
    clock = state.clock;
    runner = state.runner;
  }
  if (clock == nullptr || !runner || !store) return;
  // The task shares ownership of the store, which therefore stays alive until the task is done,
  // whatever the caller does.
  runner([store = std::move(store), shift_id = std::move(shift_id), clock] {
    run_after_shift_close(store, shift_id, *clock);
  });
}

}  // namespace dorvant::usecases
