#pragma once
// The station's sync engine slot: at most one engine, started for the stored credentials and
// stopped by the commands that re-pair, reset or unpair the till. Light on purpose (no socket or
// TLS headers); the engine itself is sync_engine.hpp beside it.
//
//   sync_ws::start_sync_engine(app, stores, base_url, device_uuid, device_token);  // after a pairing
//   if (sync_ws::is_sync_engine_running(app)) sync_ws::force_sync_engine(app);     // push now
//   sync_ws::stop_sync_engine(app);                                                // before a reset
//   sync_ws::shutdown_sync_engine(app, 10s);                                       // the core's end
//
// `start_sync_engine` stops the engine it replaces (the plain stop), swaps the new one in under
// the slot's mutex and starts it after the mutex is released. A stopped engine stays in the slot
// until the next start replaces it. Every function may be called from any thread.

#include <chrono>
#include <string>

#include "peers/sync_ws/engine_stores.hpp"
#include "sync/engine_state.hpp"

namespace dorvant::host {
struct AppHandle;
}

namespace dorvant::sync_ws {

// Builds an engine for the credentials over the store the start-up registered (`stores` read it),
// replaces the slot's engine and starts the new one. Without an open database the slot is left as
// it was (warning "start_sync_engine: could not get DB: …").
void start_sync_engine(host::AppHandle& app, EngineStores stores, std::string server_url, std::string device_uuid,
                       std::string device_token);

// The plain stop of the slot's engine (its run loop ends at its next step); false when the slot
// holds none. The engine stays in the slot, stopped.
bool stop_sync_engine(host::AppHandle& app);

// Stops the slot's engine and waits at most `limit` for its thread to end (joined): no write of
// it follows. The engine stays in the slot, stopped. False (logged) when it did not end in time;
// true when it did or the slot holds none.
bool stop_sync_engine_and_wait(host::AppHandle& app, std::chrono::milliseconds limit);

// At the core's end: closes the slot (no engine starts after this) and stops the slot's engine,
// waiting at most `limit` for its thread to end and joining it. False (logged) when it did not end
// in time; true when it did or there was none.
bool shutdown_sync_engine(host::AppHandle& app, std::chrono::milliseconds limit);

// Whether the slot's engine is meant to be running (false when there is none).
bool is_sync_engine_running(host::AppHandle& app);

// Asks a running engine to push and pull now instead of at its next tick; false when none runs.
bool force_sync_engine(host::AppHandle& app);

// The state of the slot's engine; Disconnected when there is none.
sync::SyncState sync_engine_state(host::AppHandle& app);

}  // namespace dorvant::sync_ws
