/*
 * Turns the sync engine's connection state and status into text and JSON, and works out where and
 * when to connect. The functions share no mutable state, so they can be called in any order; the
 * tables and helpers at the top serve only them.
 */
#include "sync/engine_state.hpp"

#include <algorithm>
#include <array>

#include "shared/types/json_writer.hpp"

namespace dorvant::sync {
namespace {

// Both tables are indexed by the numeric value of SyncState::Kind, so their entries must stay in
// the enumerators' order. A new Kind needs an entry at the same position in each.
constexpr std::array<std::string_view, 7> kStateTexts = {"disconnected", "connecting",   "authenticating", "connected",
                                                         "syncing",      "reconnecting", "failed"};
constexpr std::array<std::string_view, 7> kStateLabels = {"Disconnected", "Connecting",   "Authenticating", "Connected",
                                                          "Syncing",      "Reconnecting", "Failed"};
constexpr std::string_view kSyncPath = "/api/v1/ws/sync";

// Removes every repeat, so "h//" becomes "h". Every string ends with the empty piece, so without
// the check for it the loop would never finish.
void trim_trailing(std::string& s, std::string_view piece) {
  while (!piece.empty() && s.ends_with(piece)) s.resize(s.size() - piece.size());
}

void replace_first(std::string& s, std::string_view from, std::string_view to) {
  if (const auto at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
}

void optional_text(types::JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
  w.key(key);
  if (value && !value->empty()) {
    w.string(*value);
  } else {
    w.null();
  }
}

}  // namespace

std::string fmt_sync_state(const SyncState& state) {
  const auto index = static_cast<std::size_t>(state.kind);
  switch (state.kind) {
    case SyncState::Kind::Reconnecting:
      return "reconnecting (attempt " + std::to_string(state.attempt) + ")";
    case SyncState::Kind::Failed:
      return "failed: " + state.message;
    default:
      return std::string(kStateTexts[index]);
  }
}

std::string sync_state_label(const SyncState& state) {
  return std::string(kStateLabels[static_cast<std::size_t>(state.kind)]);
}

std::string sync_status_to_json(const SyncStatus& status) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  w.key("state");
  w.string(status.state);
  w.key("pending_changes");
  w.integer(status.pending_changes);
  w.key("last_sync_at");
  w.null();
  optional_text(w, "device_id", status.device_id);
  optional_text(w, "company_id", status.company_id);
  w.end_object();
  return out;
}

// Built from the text form, so members and null rules are set in one place.
types::Json sync_status_value(const SyncStatus& status) { return *types::parse_json(sync_status_to_json(status)); }

std::string sync_ws_url(std::string_view server_url) {
  std::string url(server_url);
  replace_first(url, "https://", "wss://");
  replace_first(url, "http://", "ws://");
  // The path may stand anywhere in the address, so one with a query after it is kept too.
  if (url.find(kSyncPath) != std::string::npos) {
    trim_trailing(url, "/");
    return url;
  }
  if (url.ends_with("/ws/sync") || url.ends_with("/ws/sync/")) {
    trim_trailing(url, "/");
    trim_trailing(url, "/ws/sync");
    trim_trailing(url, "/");
  } else if (url.ends_with("/ws")) {
    trim_trailing(url, "/ws");
    trim_trailing(url, "/");
  } else {
    trim_trailing(url, "/");
  }
  return url + std::string(kSyncPath);
}

std::chrono::seconds reconnect_delay(std::uint32_t attempt) {
  // Capping before the shift keeps it within 64 bits however large the attempt grows. Attempt 4
  // gives 16; 5 and above give 32, lowered to 30.
  const auto power = std::min<std::uint32_t>(attempt, 5);
  return std::chrono::seconds(std::min<std::int64_t>(std::int64_t{1} << power, 30));
}

}  // namespace dorvant::sync
