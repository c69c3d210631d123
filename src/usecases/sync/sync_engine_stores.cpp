/*
 * Connects the sync engine to this till with a bundle of the stored settings and two callbacks,
 * one for received prices and one for received rows that concern the dispensers. The callbacks
 * give the engine no result: the price path logs its failures as warnings and stops. That path
 * narrows down step by step, from the integration switch to the price row to its owner, before it
 * queues an event.
 */
#include "usecases/sync/sync_engine_stores.hpp"

#include <memory>
#include <string>

#include "repositories/catalogue/price_repository.hpp"
#include "repositories/integration/outbox_events.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/types/clock.hpp"
#include "station/command_context.hpp"
#include "sync/sync_log.hpp"
#include "usecases/equipment/dispenser_usecases.hpp"
#include "usecases/settings/stored_device_settings.hpp"

namespace dorvant::usecases {

sync_ws::EngineStores sync_engine_stores(const database::DataStore& store, host::AppHandle& app) {
  return {std::make_shared<StoredDeviceSettings>(store),
          [&store](std::string_view price_id) { queue_synced_price_event(store, price_id); },
          [app = &app](std::string_view entity_type, std::string_view id) {
            // Before the station's state is up there is nothing running to tell: the dispensers
            // are read from the file when they load.
            if (!received_row_moves_dispensers(entity_type)) return;
            if (auto ctx = station::require_command_context(*app)) take_received_row(**ctx, entity_type, id);
          }};
}

void queue_synced_price_event(const database::DataStore& store, std::string_view price_id) {
  const auto failed = [&](const std::string& text) {
    logging::logger(sync::kEngineTarget)->warn("integration: on_price_created {}: {}", price_id, text);
  };
  auto lease = store.acquire();
  if (!lease) return failed(lease.error().text());
  const database::Conn conn(lease->db());
  auto enabled = repositories::integration_enabled(conn);
  if (!enabled) return failed(enabled.error().text());
  if (!*enabled) return;
  auto row = repositories::find_price_row(conn, price_id);
  if (!row) return failed(row.error().text());
  // A missing, deleted or differently typed price is no failure, so it ends here without a
  // warning.
  if (!*row || (*row)->deleted_at || (*row)->price_type != "Sale") return;
  auto config = repositories::load_device_config(store);
  if (!config) return failed(config.error().text());
  const auto& owner = (*row)->device_id;
  // The owner may be this till's uuid or the id assigned to it. With uuid "u1" and id "d7", a
  // price owned by "u1" or "d7" goes on and one owned by "d9" stops; with no assigned id, "d7"
  // stops too.
  if (owner != config->device_uuid && !(config->device_id && owner == *config->device_id)) return;
  auto payload = repositories::price_event_payload(conn, **row);
  if (!payload) return failed(payload.error().text());
  if (!*payload) return;
  const auto now = types::SystemClock::instance().now_utc();
  if (auto queued = repositories::enqueue_integration_event(
          conn, price_id, repositories::IntegrationEventType::PriceChanged, **payload, now);
      !queued)
    failed(queued.error().text());
}

}  // namespace dorvant::usecases
