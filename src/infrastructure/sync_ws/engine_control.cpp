#include "sync/engine_control.hpp"

#include "shared/host/app_handle.hpp"

namespace dorvant::sync {

void start_sync_engine(host::AppHandle& /*app*/, std::string /*server_url*/, std::string /*device_uuid*/,
                       std::string /*device_token*/) {}

bool stop_sync_engine(host::AppHandle& /*app*/) { return false; }

bool is_sync_engine_running(host::AppHandle& /*app*/) { return false; }

bool force_sync_engine(host::AppHandle& /*app*/) { return false; }

SyncState sync_engine_state(host::AppHandle& /*app*/) { return SyncState::of(SyncState::Kind::Disconnected); }

}  // namespace dorvant::sync
