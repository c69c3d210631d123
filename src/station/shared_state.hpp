#pragma once
// The pieces of managed state the command context reaches, each a value behind its own
// mutex, held only to copy a value in or out.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/order_records.hpp"
#include "records/user_records.hpp"
#include "records/device_config_entity.hpp"
#include "station/port_manager.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::station {

// A value behind a mutex.
template <class T>
class Guarded {
 public:
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the lock; keep it short and never wait inside.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The logged-in user.
struct Session : Guarded<std::optional<records::UserEntity>> {};
// The open shift.
struct CurrentShift : Guarded<std::optional<records::ShiftEntity>> {};
// The orders open in memory.
struct ActiveOrders : Guarded<std::vector<records::OrderEntity>> {};
// Nozzle id to dispenser id.
struct NozzleIndex : Guarded<std::unordered_map<std::string, std::string>> {};
// The running dispenser port manager (none before the serial link starts).
struct PortManagerSlot : Guarded<std::shared_ptr<const DispenserPortManager>> {};
// When each dispenser last answered (monotonic time).
struct DispenserActivity : Guarded<std::unordered_map<std::string, types::MonotonicTime>> {};

// The configuration as last read through one context, with the configuration generation it
// was read at.
struct CachedDeviceConfig {
  records::DeviceConfigEntity config;
  std::uint64_t generation = 0;
};
struct DeviceConfigCache : Guarded<std::optional<CachedDeviceConfig>> {};
// The device ids and income settings as last read by any command, with the generation they
// were read at: every command asks for them, and they change only when the configuration does.
struct CachedDeviceConfigBrief {
  records::DeviceConfigBrief brief;
  std::uint64_t generation = 0;
};
struct DeviceConfigBriefCache : Guarded<std::optional<CachedDeviceConfigBrief>> {};

// The clock the station runs on; a test registers its own before the start-up.
struct StationClock {
  const types::Clock* clock = nullptr;
};

}  // namespace dorvant::station
