#pragma once
// The auto-claim poller of an unregistered till: every 15 s it asks the central server whether
// the till has been claimed by its device UUID. Once the server answers with a device token it
// stores the credentials, tells the front end ("device:registered"), pairs the local data (wipe
// or merge, as the answer says), starts the sync engine and ends.
//
// One cycle is `AutoClaimPoller::run_cycle` (tests drive it directly); `AutoClaimTask` runs the
// cycles on a thread of its own with the waits in between, and ends on `stop()` at once (a
// request in flight is cancelled).
//
// Safe forms: every request ends after its time limit (a network failure then); the wait a 429
// asks for is capped at an hour; a pairing command that registers the till first ends the task
// at its next cycle.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "database/data_store.hpp"
#include "peers/pairing/pairing_http.hpp"
#include "sync/device_settings.hpp"

namespace dorvant::pairing {

// What a new sync engine is built from.
struct EngineStart {
  std::string server_url;
  std::string device_uuid;
  std::string device_token;
};

struct AutoClaimHooks {
  std::function<void(std::string_view event, const std::string& payload_json)> emit;
  std::function<void(const EngineStart&)> start_engine;
};

inline constexpr std::chrono::seconds kAutoClaimPeriod{15};

class AutoClaimPoller {
 public:
  struct CycleEnd {
    bool task_ended = false;
    std::chrono::seconds back_off{0};  // after a 429: the extra wait before the next cycle
  };

  // `settings` reads and writes the device configuration of `store`.
  AutoClaimPoller(std::shared_ptr<const database::DataStore> store,
                  std::shared_ptr<const sync::DeviceSettings> settings, AutoClaimHooks hooks, HttpOptions http,
                  std::optional<std::string> host_name);

  // One cycle after its wait: read the configuration, claim, act on the answer.
  CycleEnd run_cycle();
  std::uint32_t consecutive_failures() const { return consecutive_; }
  HttpOptions& http() { return http_; }

 private:
  CycleEnd register_device(const std::string& base_url, const std::string& body);

  std::shared_ptr<const database::DataStore> store_;
  std::shared_ptr<const sync::DeviceSettings> settings_;
  AutoClaimHooks hooks_;
  HttpOptions http_;
  std::optional<std::string> host_name_;
  std::uint32_t consecutive_ = 0;
};

class AutoClaimTask {
 public:
  explicit AutoClaimTask(std::unique_ptr<AutoClaimPoller> poller, std::chrono::milliseconds period = kAutoClaimPeriod);
  ~AutoClaimTask();
  AutoClaimTask(const AutoClaimTask&) = delete;
  AutoClaimTask& operator=(const AutoClaimTask&) = delete;

  // Ends the task: the wait ends at once, a request in flight is cancelled; joins the thread.
  void stop();
  bool finished() const { return finished_.load(); }

 private:
  void loop(std::chrono::milliseconds period);
  bool wait_for(std::chrono::milliseconds span);

  std::unique_ptr<AutoClaimPoller> poller_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace dorvant::pairing
