#pragma once
// What the sync engine keeps beside the sync tables, handed in by whoever starts it (the start-up
// and the sync commands, over the settings and integration use cases:
// usecases/sync/sync_engine_stores.hpp). The engine reads no row of them itself.

#include <functional>
#include <memory>
#include <string_view>

#include "sync/device_settings.hpp"

namespace dorvant::sync_ws {

struct EngineStores {
  // The device configuration: the rotated token, the forgotten credentials, the company profile.
  std::shared_ptr<const sync::DeviceSettings> device_settings;
  // Told of each price row the server wrote here (the accounting integration's "price.changed"
  // of this till's Sale prices); never fails the engine. May be empty.
  std::function<void(std::string_view price_id)> price_written;
  // Told of each row the server wrote here, once it is written (the running station takes the
  // rows it sells fuel from); never fails the engine. May be empty.
  std::function<void(std::string_view entity_type, std::string_view id)> row_written;
};

}  // namespace dorvant::sync_ws
