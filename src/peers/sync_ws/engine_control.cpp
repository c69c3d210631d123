/*
 * Keeps the sync engine in one slot of the application's managed state and routes the calls on it
 * through that slot. Callers copy the engine's shared pointer under the slot's mutex and use it
 * after the mutex is released, so a long shutdown wait holds up nobody and a swap in between does
 * not destroy the engine in use. Installing differs: the old engine is told to stop while the
 * mutex is still held. Once closed, the slot stays closed.
 */
#include "peers/sync_ws/engine_control.hpp"

#include <mutex>

#include "database/data_store.hpp"
#include "peers/sync_ws/engine_slot.hpp"
#include "shared/host/app_handle.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync_ws {
namespace {

struct SyncEngineSlot {
  std::mutex mutex;
  std::shared_ptr<SyncEngine> engine;
  bool closed = false;  // the core is ending: no engine starts any more
};

// The slot registered in managed state; the first user registers it.
std::shared_ptr<SyncEngineSlot> engine_slot(host::AppHandle& app) {
  if (auto slot = app.state.try_get<SyncEngineSlot>()) return slot;
  app.state.manage(std::make_shared<SyncEngineSlot>());
  // Read back instead of returning the object made above, so that the caller gets the slot that
  // the state really holds.
  return app.state.try_get<SyncEngineSlot>();
}

}  // namespace

std::shared_ptr<SyncEngine> current_sync_engine(host::AppHandle& app) {
  auto slot = engine_slot(app);
  std::lock_guard lock(slot->mutex);
  return slot->engine;
}

void install_sync_engine(host::AppHandle& app, std::shared_ptr<SyncEngine> engine, OldEngineStop stop) {
  auto slot = engine_slot(app);
  // Declared outside the locked block: the reference to the old engine is dropped when the
  // function returns, not under the slot's mutex.
  std::shared_ptr<SyncEngine> old;
  {
    std::lock_guard lock(slot->mutex);
    if (slot->engine) {
      if (stop == OldEngineStop::Replaced)
        slot->engine->stop_replaced();
      else
        slot->engine->stop();
    }
    // Tested after the stop above, so a closed slot still gets its old engine stopped while the
    // new one is dropped unstarted.
    if (slot->closed) {
      logging::logger(sync::kEngineTarget)->info("Sync engine not started: the application is shutting down");
      return;
    }
    old = std::exchange(slot->engine, engine);
  }
  engine->start();
}

EngineSettings engine_settings_for(std::string server_url, std::string device_uuid, std::string device_token) {
  EngineSettings settings;
  settings.server_url = std::move(server_url);
  settings.device_uuid = std::move(device_uuid);
  settings.api_key = std::move(device_token);
  settings.ws = ws_options_from_environment();
  return settings;
}

void start_sync_engine(host::AppHandle& app, EngineStores stores, std::string server_url, std::string device_uuid,
                       std::string device_token) {
  auto store = app.state.try_get<database::DataStore>();
  if (!store || !store->connection()) {
    logging::logger(sync::kEngineTarget)->warn("start_sync_engine: could not get DB: db_connection_error");
    return;
  }
  // The engine keeps the plain address of `app`, which therefore has to outlive it.
  auto engine =
      SyncEngine::create(engine_settings_for(std::move(server_url), std::move(device_uuid), std::move(device_token)),
                         std::move(store), std::move(stores), &app);
  install_sync_engine(app, std::move(engine), OldEngineStop::Plain);
}

bool stop_sync_engine(host::AppHandle& app) {
  auto engine = current_sync_engine(app);
  if (!engine) return false;
  engine->stop();
  return true;
}

bool stop_sync_engine_and_wait(host::AppHandle& app, std::chrono::milliseconds limit) {
  auto engine = current_sync_engine(app);
  return !engine || engine->shutdown(limit);
}

bool shutdown_sync_engine(host::AppHandle& app, std::chrono::milliseconds limit) {
  auto slot = engine_slot(app);
  std::shared_ptr<SyncEngine> engine;
  {
    std::lock_guard lock(slot->mutex);
    // Closing and reading the engine share one hold of the mutex: a concurrent install has either
    // already put its engine here or finds the slot closed.
    slot->closed = true;
    engine = slot->engine;
  }
  if (!engine) return true;
  const bool ended = engine->shutdown(limit);
  if (ended) logging::logger(sync::kEngineTarget)->info("Sync engine stopped for shutdown");
  return ended;
}

bool is_sync_engine_running(host::AppHandle& app) {
  auto engine = current_sync_engine(app);
  // Reads the wish, not the thread: after a stop this is false even while the run loop is still
  // finishing.
  return engine && engine->running();
}

bool force_sync_engine(host::AppHandle& app) {
  auto engine = current_sync_engine(app);
  if (!engine || !engine->running()) return false;
  engine->force_sync();
  return true;
}

sync::SyncState sync_engine_state(host::AppHandle& app) {
  auto engine = current_sync_engine(app);
  return engine ? engine->state() : sync::SyncState::of(sync::SyncState::Kind::Disconnected);
}

}  // namespace dorvant::sync_ws
