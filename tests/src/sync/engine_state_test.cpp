// The engine's state forms, its status record, server addresses and the reconnect back-off.

#include "sync/engine_state.hpp"

#include <gtest/gtest.h>

namespace dorvant::sync {
namespace {

// The text form carries the attempt number or the error, and the label leaves both out. A default
// state is the disconnected one.
TEST(SyncEngineState, TextFormsAndLabels) {
  using K = SyncState::Kind;
  struct StateForms {
    SyncState state;
    std::string text;
    std::string label;
  };
  const std::vector<StateForms> cases = {
      {{}, "disconnected", "Disconnected"},
      {SyncState::of(K::Connecting), "connecting", "Connecting"},
      {SyncState::of(K::Authenticating), "authenticating", "Authenticating"},
      {SyncState::of(K::Connected), "connected", "Connected"},
      {SyncState::of(K::Syncing), "syncing", "Syncing"},
      {SyncState::reconnecting(3), "reconnecting (attempt 3)", "Reconnecting"},
      {SyncState::failed("bad \"key\""), "failed: bad \"key\"", "Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt_sync_state(c.state), c.text);
    EXPECT_EQ(sync_state_label(c.state), c.label);
  }
  // The attempt number is part of equality, so a further attempt counts as a different state.
  EXPECT_NE(SyncState::reconnecting(1), SyncState::reconnecting(2));
  EXPECT_EQ(SyncState::of(K::Connected), SyncState::of(K::Connected));
}

TEST(SyncEngineState, StatusJson) {
  EXPECT_EQ(sync_status_to_json({}),
            R"({"state":"Disconnected","pending_changes":0,"last_sync_at":null,"device_id":null,"company_id":null})");
  // The text "ignored" does not appear in the JSON, where last_sync_at stays null. An empty
  // company id is written as null too, while the device id is kept.
  SyncStatus status{"Connected", 12, "ignored", "dev", ""};
  EXPECT_EQ(sync_status_to_json(status),
            R"({"state":"Connected","pending_changes":12,"last_sync_at":null,"device_id":"dev","company_id":null})");
  EXPECT_EQ(sync_status_value(status).find("pending_changes")->as_u64().value(), 12u);
}

TEST(SyncEngineState, WebSocketAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://h", "wss://h/api/v1/ws/sync"},
      {"http://h/ws", "ws://h/api/v1/ws/sync"},
      {"https://h/", "wss://h/api/v1/ws/sync"},
      {"https://h/api/v1/ws/sync//", "wss://h/api/v1/ws/sync"},
      {"https://h/ws/sync/", "wss://h/api/v1/ws/sync"},
      {"https://h/ws/ws", "wss://h/api/v1/ws/sync"},
      {"https://h/ws/", "wss://h/ws/api/v1/ws/sync"},
      {"HTTPS://h", "HTTPS://h/api/v1/ws/sync"},
      {"", "/api/v1/ws/sync"},
  };
  for (const auto& [url, ws] : cases) EXPECT_EQ(sync_ws_url(url), ws) << url;
}

TEST(SyncEngineState, ReconnectBackOff) {
  // The delay doubles from 1 up to a limit of 30: attempt 4 gives 16, and attempt 5 would give 32
  // and is held at 30.
  const std::vector<std::int64_t> expected = {1, 2, 4, 8, 16, 30, 30, 30};
  for (std::uint32_t attempt = 0; attempt < expected.size(); ++attempt)
    EXPECT_EQ(reconnect_delay(attempt).count(), expected[attempt]) << attempt;
  // A huge attempt number must still give the limit, so the doubling may not overflow or wrap
  // round to a short delay.
  EXPECT_EQ(reconnect_delay(4000000000u).count(), 30);
}

}  // namespace
}  // namespace dorvant::sync
