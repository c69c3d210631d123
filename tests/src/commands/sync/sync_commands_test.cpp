/*
 * Drives the sync commands through the router and compares whole JSON replies, so a changed word
 * or member order fails here. The first test moves from a station without state, through no login
 * and a manager, to an administrator, and no engine runs in it. The second starts engines against
 * a loopback server and follows the hand-over from one to the next by connect, by a direct start
 * and by disconnect. The current engine is looked up through the station's app, and the fixture
 * stops one that is left over.
 */
#include "commands/sync/sync_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "fakes/sync_server.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "peers/sync_ws/engine_slot.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/scoped_env.hpp"
#include "peers/sync_ws/engine_control.hpp"
#include "usecases/sync/sync_engine_stores.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;

class IpcSyncTest : public testing::CommandTest {
 protected:
  // The state is left out so that a test can first see the replies given before start-up; each
  // test calls register_state() when it needs the state.
  IpcSyncTest() : CommandTest(/*with_state=*/false) { register_sync_commands(router_); }
  // Runs even when an ASSERT ended the test body early, and before the base class is destroyed, so
  // a leftover engine is stopped while station_ still exists.
  ~IpcSyncTest() override {
    if (auto engine = sync_ws::current_sync_engine(station_.app())) {
      engine->stop();
      EXPECT_TRUE(engine->wait_stopped(std::chrono::seconds(20)));
    }
  }

  // Takes raw JSON, not text: sync_ok("0") expects the number 0, while a string answer has to
  // bring its own quotes.
  static std::string sync_ok(std::string_view data_json) {
    return R"({"error":null,"result":{"data":)" + std::string(data_json) + "}}";
  }
  // The message goes in unescaped, so one with a quote or a backslash would need escaping first.
  static std::string sync_error(std::string_view message) {
    return R"({"error":{"message":")" + std::string(message) + R"("},"result":null})";
  }
};

TEST_F(IpcSyncTest, GuardsAndAnswersWithoutAnEngine) {
  struct SyncGuardCase {
    std::string name, args;
  };
  const std::vector<SyncGuardCase> admin_only = {{"sync_reset_cursors", "{}"},
                                                 {"sync_repush_all", "{}"},
                                                 {"sync_save_device_token", R"({"token":"t-1"})"},
                                                 {"sync_save_device_id", R"({"deviceId":"d-1"})"}};
  // Before start-up: the guarded commands and the count wait for the state; the status answers.
  for (const auto& c : admin_only) EXPECT_EQ(call(c.name, c.args).json, sync_error("app_starting")) << c.name;
  EXPECT_EQ(call("sync_pending_count").json, sync_error("app_starting"));
  const std::string disconnected =
      R"({"state":"Disconnected","pending_changes":0,"last_sync_at":null,"device_id":null,"company_id":null})";
  EXPECT_EQ(call("sync_get_status").json, sync_ok(disconnected));

  station_.register_state();
  // Each round ends with a manager logged in, so the session is cleared first; otherwise only the
  // first command would meet the case without a login.
  for (const auto& c : admin_only) {
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(call(c.name, c.args).json, sync_error("not_logged_in")) << c.name;
    log_in_as({RoleType::Manager});
    EXPECT_EQ(call(c.name, c.args).json, sync_error("not_authorized")) << c.name;
  }

  // Open commands, no login, no engine.
  station_.context().session().set(std::nullopt);
  // The count expected next is exact, so anything already queued has to go first.
  station_.exec("DELETE FROM sync_queue");
  EXPECT_EQ(call("sync_pending_count").json, sync_ok("0"));
  EXPECT_EQ(call("sync_get_status").json, sync_ok(disconnected));
  EXPECT_EQ(call("sync_force").json, sync_error("validation_error.Sync engine is not running"));
  EXPECT_EQ(call("sync_disconnect").json, sync_ok("\"Sync engine stopped\""));
  EXPECT_EQ(call("sync_connect").json, sync_error("validation_error.Device not registered"));
  // The device is unregistered in both connect calls. Once the URL is missing too, the reply names
  // the URL, so that check comes before the one for registration.
  station_.exec("UPDATE device_config SET server_url = NULL");
  EXPECT_EQ(call("sync_connect").json, sync_error("validation_error.Server URL not configured"));

  // Administrator commands.
  log_in_as({RoleType::Administrator});
  // Sync bookkeeping, not rows of the station: SQL.
  station_.exec(
      "INSERT INTO sync_status (entity_type, last_synced_at, last_cursor, updated_at) VALUES ('marks', 'a', 'b', "
      "'c'), ('__full_push_done__', NULL, NULL, 'c')");
  EXPECT_EQ(call("sync_reset_cursors").json, sync_ok("\"Cursors reset\""));
  // Of the two inserted rows only 'marks' held a cursor, 'b'. The marker row has none, so it does
  // not affect this count; sync_repush_all is what must remove it.
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM sync_status WHERE last_cursor IS NOT NULL"), "0");
  EXPECT_EQ(call("sync_repush_all").json, sync_ok("\"Полная выгрузка произойдёт при следующем подключении\""));
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM sync_status WHERE entity_type = '__full_push_done__'"), "0");
  EXPECT_EQ(call("sync_save_device_token", R"({"token":"t-secret"})").json, sync_ok("null"));
  EXPECT_EQ(call("sync_save_device_id", R"({"deviceId":"d-7"})").json, sync_ok("null"));
  const auto after = repositories::load_device_config(*station_.store()).value();
  EXPECT_EQ(after.device_token, "t-secret");
  EXPECT_EQ(after.device_id, "d-7");
  // instr gives 0 when the text is not found: the column does not hold the token in the clear,
  // although the repository has just read it back as t-secret.
  EXPECT_EQ(station_.text("SELECT instr(device_token, 't-secret') FROM device_config"), "0");
  EXPECT_FALSE(sync_ws::current_sync_engine(station_.app()));
}

TEST_F(IpcSyncTest, ConnectReplacesTheEngineAndStatusFollowsIt) {
  // Declared before the server that uses its path, so it is destroyed after it.
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  const dorvant::testing::ScopedEnv ca("DORVANT_SYNC_CA_FILE", server.ca_file().string());
  station_.register_state();
  auto config = repositories::load_device_config(*station_.store()).value();
  config.server_url = server.base_url() + "/api/v1";
  EXPECT_TRUE(repositories::save_device_config(*station_.store(), config));
  EXPECT_EQ(call("sync_connect").json, sync_error("validation_error.Device not registered"));
  config.device_token = "token-ipc";
  EXPECT_TRUE(repositories::save_device_config(*station_.store(), config));

  EXPECT_EQ(call("sync_connect").json, sync_ok("\"Sync engine started\""));
  auto first = sync_ws::current_sync_engine(station_.app());
  ASSERT_TRUE(first);
  // The socket address is derived from the saved server_url: its /api/v1 stays and /ws/sync is
  // added, under wss.
  EXPECT_EQ(first->ws_url(), "wss://127.0.0.1:" + std::to_string(server.port()) + "/api/v1/ws/sync");
  // The "started" reply does not promise a connection, so the state is awaited before the status
  // is compared with "Connected".
  ASSERT_TRUE(server.wait_until([&] { return first->state().kind == sync::SyncState::Kind::Connected; }));
  EXPECT_TRUE(sync_ws::is_sync_engine_running(station_.app()));
  const auto status = types::parse_json(call("sync_get_status").json);
  EXPECT_EQ(*status->find("result")->find("data")->find("state")->as_string(), "Connected");
  EXPECT_EQ(call("sync_force").json, sync_ok("\"Force sync triggered\""));

  // A second connect replaces the engine; the first publishes nothing more.
  EXPECT_EQ(call("sync_connect").json, sync_ok("\"Sync engine started\""));
  auto second = sync_ws::current_sync_engine(station_.app());
  ASSERT_NE(second, first);
  // Both flags are read without waiting, so the command must have set them before it answered;
  // only the old engine's full end is awaited.
  EXPECT_TRUE(first->replaced());
  EXPECT_FALSE(first->running());
  ASSERT_TRUE(first->wait_stopped(std::chrono::seconds(20)));
  ASSERT_TRUE(server.wait_until([&] { return second->state().kind == sync::SyncState::Kind::Connected; }));

  // The plain start of the set-up stops without marking the old engine replaced.
  sync_ws::start_sync_engine(station_.app(), usecases::sync_engine_stores(*station_.store(), station_.app()),
                             server.base_url(), config.device_uuid, "token-ipc");
  auto third = sync_ws::current_sync_engine(station_.app());
  EXPECT_FALSE(second->running());
  EXPECT_FALSE(second->replaced());
  ASSERT_TRUE(second->wait_stopped(std::chrono::seconds(20)));
  // No connection is awaited for this engine: running() tells that it was started, not that it is
  // connected.
  EXPECT_TRUE(third->running());

  EXPECT_EQ(call("sync_disconnect").json, sync_ok("\"Sync engine stopped\""));
  // The state is compared only after the engine has ended, so a late change of state cannot
  // disturb the result.
  ASSERT_TRUE(third->wait_stopped(std::chrono::seconds(20)));
  EXPECT_EQ(third->state().kind, sync::SyncState::Kind::Disconnected);
  EXPECT_EQ(call("sync_force").json, sync_error("validation_error.Sync engine is not running"));
}

}  // namespace
}  // namespace dorvant::commands
