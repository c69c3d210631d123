#pragma once
// The sync engine's connection state, the status the front end sees ("sync:status" and
// `sync_get_status`), the WebSocket address of a server URL and the reconnect back-off.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shared/types/json.hpp"

namespace dorvant::sync {

struct SyncState {
  enum class Kind : std::uint8_t { Disconnected, Connecting, Authenticating, Connected, Syncing, Reconnecting, Failed };
  Kind kind = Kind::Disconnected;
  std::uint32_t attempt = 0;  // Reconnecting only
  std::string message;        // Failed only

  static SyncState of(Kind kind) { return {kind, 0, {}}; }
  static SyncState reconnecting(std::uint32_t attempt) { return {Kind::Reconnecting, attempt, {}}; }
  static SyncState failed(std::string message) { return {Kind::Failed, 0, std::move(message)}; }

  friend bool operator==(const SyncState&, const SyncState&) = default;
};

// "reconnecting (attempt 3)", "failed: <message>", "connected" …: the engine's log form.
std::string fmt_sync_state(const SyncState& state);
// "Reconnecting", "Failed", "Connected" …: what the front end sees (never the attempt or message).
std::string sync_state_label(const SyncState& state);

struct SyncStatus {
  std::string state = "Disconnected";
  std::uint64_t pending_changes = 0;
  std::optional<std::string> last_sync_at;  // never filled
  std::optional<std::string> device_id;
  std::optional<std::string> company_id;
};

// {"state":…,"pending_changes":…,"last_sync_at":null,"device_id":…,"company_id":…}, members in
// that order; an empty id is null.
std::string sync_status_to_json(const SyncStatus& status);
// The same as a value, for events.
types::Json sync_status_value(const SyncStatus& status);

// The sync WebSocket address of a server URL: "https://h" → "wss://h/api/v1/ws/sync",
// "http://h/ws" → "ws://h/api/v1/ws/sync"; an address that has the path keeps it.
std::string sync_ws_url(std::string_view server_url);

// The wait before the next session: 2^min(attempt, 5) seconds, at most 30 (1 s after a clean
// end, then 2, 4, 8, 16, 30, 30 … after consecutive failures).
std::chrono::seconds reconnect_delay(std::uint32_t attempt);

}  // namespace dorvant::sync
