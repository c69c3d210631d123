#pragma once
// The managed engine slot behind engine_control.hpp, for the sync commands: the engine it
// holds, and the swap that puts a new engine in and starts it.

#include <memory>
#include <string>

#include "peers/sync_ws/sync_engine.hpp"

namespace dorvant::sync_ws {

// The slot's engine, or null.
std::shared_ptr<SyncEngine> current_sync_engine(host::AppHandle& app);

enum class OldEngineStop : std::uint8_t { Plain, Replaced };

// Stops the slot's engine (as told) and puts `engine` in its place under the slot's mutex, then
// starts `engine` after the mutex is released.
void install_sync_engine(host::AppHandle& app, std::shared_ptr<SyncEngine> engine, OldEngineStop stop);

// The settings of an engine for these credentials: the WebSocket options from the environment.
EngineSettings engine_settings_for(std::string server_url, std::string device_uuid, std::string device_token);

}  // namespace dorvant::sync_ws
