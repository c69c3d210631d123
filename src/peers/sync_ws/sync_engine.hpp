#pragma once
// The sync engine: one long-lived object per pairing that keeps a WebSocket session with the
// central server on a thread of its own. A session authenticates (AUTH), refreshes the company
// profile, subscribes, runs a full sync (first full upload, push, pull of every type, drains) and
// then listens: live changes, server notifications, a PING every 30 s and a push every 5 s. When
// a session ends, the engine waits 1 s after a clean end, else 2, 4, 8, 16, 30, 30 … s over
// consecutive failures, and connects again until it is stopped. A session that got as far as
// listening starts that count again: its drop waits 2 s. Server items that could not be applied
// are kept by the engine and tried again after each full sync's pulls.
//
//   auto engine = SyncEngine::create(settings, store, usecases::sync_engine_stores(*store, app), &app);
//   engine->start();        // the run loop's thread
//   engine->force_sync();   // a full sync at the listen loop's next turn
//   engine->stop();         // the loop ends at its next check (the slot keeps the engine)
//   engine->shutdown(10s);  // stop, then wait for the thread and join it (the core's end)
//
// A refused authentication stops the engine; "Unknown API key" also clears the stored token and
// the registration flag and raises "sync:pairing-lost". A rotated token from the server is stored
// sealed in the device configuration; "sync:auth" tells the front end only that it changed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "peers/sync_ws/engine_stores.hpp"
#include "peers/sync_ws/ws_channel.hpp"
#include "shared/types/clock.hpp"
#include "sync/engine_state.hpp"

namespace dorvant::database {
class DataStore;
}
namespace dorvant::host {
struct AppHandle;
}

namespace dorvant::sync_ws {

struct EngineSettings {
  std::string server_url;
  std::string device_uuid;
  std::string api_key;  // the device token, opened
  std::string app_version{"0.5.6"};
  WsClientOptions ws;
  std::chrono::milliseconds ping_interval{30'000};
  std::chrono::milliseconds push_interval{5'000};
  std::chrono::milliseconds handshake_limit{10'000};  // AUTH and SUBSCRIBE answers
  // The back-off waits; null: waits that a stop cuts short.
  types::Sleeper* backoff_sleeper = nullptr;
};

class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
 public:
  // `app` (events, data folder) must outlive the engine's thread, and `store` what `stores` reads.
  static std::shared_ptr<SyncEngine> create(EngineSettings settings, std::shared_ptr<database::DataStore> store,
                                            EngineStores stores, host::AppHandle* app);
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // Starts the run loop's thread; a second start of a running engine does nothing.
  void start();
  // The plain stop: the loop ends at its next check.
  void stop();
  // The stop of an engine a newer one replaces: it publishes no state after this.
  void stop_replaced();
  // Stops and joins the run loop's thread: a network wait ends at once, a store write in
  // progress finishes. False (logged) when the thread did not end within `limit`.
  bool shutdown(std::chrono::milliseconds limit);
  // A full sync at the next turn of the listen loop; several before it count as one.
  void force_sync();

  bool running() const;
  bool replaced() const;
  const std::string& ws_url() const;
  sync::SyncState state() const;
  std::optional<std::string> device_id() const;
  std::optional<std::string> company_id() const;
  // The status the front end sees ("sync:status").
  sync::SyncStatus status() const;

  // Waits until the run loop's thread has ended (true) or the time is up (false).
  bool wait_stopped(std::chrono::milliseconds limit) const;

  struct Impl;

 private:
  explicit SyncEngine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The identifier of this computer sent in AUTH: /etc/machine-id, else the host name.
std::string current_machine_id();

}  // namespace dorvant::sync_ws
