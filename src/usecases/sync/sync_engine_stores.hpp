#pragma once
// What the sync engine keeps beside its sync tables, over this till's store: the device
// configuration row, the accounting integration's "price.changed" of a price the server wrote,
// and the running dispensers, which take a nozzle, tank, product or price the server wrote.
//
//   auto engine = sync_ws::SyncEngine::create(settings, store, usecases::sync_engine_stores(*store, app), &app);

#include <string_view>

#include "database/data_store.hpp"
#include "peers/sync_ws/engine_stores.hpp"
#include "shared/host/app_handle.hpp"

namespace dorvant::usecases {

// The engine's stores over `store` and `app`, which must outlive them (the engine holds the
// store; the application lives as long as the process).
sync_ws::EngineStores sync_engine_stores(const database::DataStore& store, host::AppHandle& app);

// Queues "price.changed" for a Sale price of this till that the server wrote here, when the
// integration is on; a failure is one warning "integration: on_price_created <id>: <error>".
void queue_synced_price_event(const database::DataStore& store, std::string_view price_id);

}  // namespace dorvant::usecases
