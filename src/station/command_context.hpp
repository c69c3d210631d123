#pragma once
// The context through which every command and background task reaches the station: the shared
// handles registered in managed state, plus a map of dispenser activity and a configuration
// cache of its own. Copies share everything; two builds share all but those two.

#include <memory>
#include <string>

#include "shared/host/app_handle.hpp"
#include "database/data_store.hpp"
#include "station/dispenser_map.hpp"
#include "station/shared_state.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::station {

class CommandContext {
 public:
  host::AppHandle& app() const { return *app_; }
  ActiveOrders& active_orders() const { return *active_orders_; }
  DispenserMap& dispensers() const { return *dispensers_; }
  Session& session() const { return *session_; }
  CurrentShift& current_shift() const { return *current_shift_; }
  NozzleIndex& nozzle_index() const { return *nozzle_index_; }
  PortManagerSlot& port_manager() const { return *port_manager_; }
  const database::DataStore& store() const { return *store_; }
  const std::shared_ptr<database::DataStore>& store_handle() const { return store_; }
  DispenserActivity& dispenser_activity() const { return *dispenser_activity_; }
  DeviceConfigCache& device_config_cache() const { return *device_config_cache_; }
  // The station's brief cache; null where the station registered none.
  DeviceConfigBriefCache* device_config_brief_cache() const { return device_config_brief_cache_.get(); }
  const types::Clock& clock() const { return *clock_; }

 private:
  friend types::Result<CommandContext> build_command_context(host::AppHandle& app);

  host::AppHandle* app_ = nullptr;
  std::shared_ptr<ActiveOrders> active_orders_;
  std::shared_ptr<DispenserMap> dispensers_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<CurrentShift> current_shift_;
  std::shared_ptr<NozzleIndex> nozzle_index_;
  std::shared_ptr<PortManagerSlot> port_manager_;
  std::shared_ptr<database::DataStore> store_;
  std::shared_ptr<DispenserActivity> dispenser_activity_;
  std::shared_ptr<DeviceConfigCache> device_config_cache_;
  std::shared_ptr<DeviceConfigBriefCache> device_config_brief_cache_;
  const types::Clock* clock_ = nullptr;
};

// Looks the seven shared handles up (active orders, dispensers, session, current shift, nozzle
// index, port manager, store); the first one missing gives AppStarting. No I/O.
types::Result<CommandContext> build_command_context(host::AppHandle& app);
// The same behind a shared handle.
types::Result<std::shared_ptr<CommandContext>> require_command_context(host::AppHandle& app);

// Registers the shared handles a context needs (the store separately, earlier); the start-up
// calls it once the port manager runs.
void register_station_state(host::AppHandle& app, std::optional<records::ShiftEntity> open_shift);

// The id that stamps the rows this device creates: the configuration's `device_id`, or its
// `device_uuid` while that is absent. Read through the context's cache, which is refilled when
// the process-wide configuration generation has moved since it was filled.
types::Result<std::string> current_device_id(const CommandContext& ctx);
// The configuration through the same cache.
types::Result<records::DeviceConfigEntity> cached_device_config(const CommandContext& ctx);
// The device ids and income settings: from the context's cache when it holds the configuration,
// else from the station's brief cache while the configuration generation has not moved since it
// was filled, else read alone (the long texts and secrets stay unread) into the brief cache.
types::Result<records::DeviceConfigBrief> device_config_brief(const CommandContext& ctx);
// The id of those that stamps the device's rows, as `current_device_id` gives it.
std::string stamping_device_id(records::DeviceConfigBrief brief);
// Empties this context's configuration cache.
void invalidate_device_config_cache(const CommandContext& ctx);

}  // namespace dorvant::station
