// The pairing commands through the router: who may call them on an unregistered and on a
// registered till, their reply records, and pairing by code, then unpairing, end to end against
// a loopback central server; what a wipe or a reset does with a connected engine, against the
// fake central server.

#include "commands/sync/pairing_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/router.hpp"
#include "fakes/sync_server.hpp"
#include "peers/sync_ws/engine_slot.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/loopback_http.hpp"
#include "support/rows.hpp"
#include "support/scoped_env.hpp"
#include "sync/change_record.hpp"
#include "peers/sync_ws/engine_control.hpp"
#include "usecases/sync/sync_engine_stores.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::commands {
namespace {

using dorvant::testing::LoopbackHttpServer;
using records::RoleType;

class IpcPairingTest : public testing::CommandTest {
 protected:
  IpcPairingTest() : CommandTest(/*with_state=*/false) { register_pairing_commands(router_); }

  records::DeviceConfigEntity stored() { return repositories::load_device_config(*station_.store()).value(); }
  void set_registered(bool registered) {
    auto config = stored();
    config.is_registered = registered;
    ASSERT_TRUE(repositories::save_device_config(*station_.store(), config));
  }

  // An engine in the slot, connected to `server` and done with its first full sync; its periodic
  // push is an hour away, so that only a flush sends what is queued later.
  std::shared_ptr<sync_ws::SyncEngine> connected_engine(const fakes::SyncServer& server) {
    sync_ws::EngineSettings settings;
    settings.server_url = server.base_url();
    settings.device_uuid = stored().device_uuid;
    settings.api_key = "token-before";
    settings.ws.extra_ca_file = server.ca_file();
    settings.push_interval = std::chrono::hours(1);
    auto engine = sync_ws::SyncEngine::create(
        settings, station_.store(), usecases::sync_engine_stores(*station_.store(), station_.app()), &station_.app());
    sync_ws::install_sync_engine(station_.app(), engine, sync_ws::OldEngineStop::Plain);
    const auto finished = [&] {
      for (const auto& [name, payload] : station_.desktop().events())
        if (name == "sync:finished") return true;
      return false;
    };
    EXPECT_TRUE(
        server.wait_until([&] { return finished() && engine->state().kind == sync::SyncState::Kind::Connected; }));
    return engine;
  }
  // A mark row with its change queued, as a command leaves them.
  void queue_mark(const std::string& id) {
    dorvant::testing::rows::mark(id).name("Mark " + id).device("till").insert(*station_.store());
    auto lease = station_.store()->acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(sync::queue_row_change(lease->db(), "marks", id, 1));
  }
};

TEST_F(IpcPairingTest, WhoMayPairResetAndUnpair) {
  LoopbackHttpServer server({LoopbackHttpServer::reply(204, "No Content", "")});
  const auto url = server.base_url();
  struct PairingGuardCase {
    std::string name, args;
    bool open_while_unregistered;  // anyone may call it until the till is registered
  };
  const std::vector<PairingGuardCase> cases = {
      {"sync_setup_claim_by_uuid", R"({"serverUrl":")" + url + R"("})", true},
      {"sync_setup_by_code", R"({"serverUrl":")" + url + R"(","code":"AB12"})", true},
      {"sync_setup_complete",
       R"({"serverUrl":")" + url +
           R"(","accessToken":"t","companyId":"c","companyName":"C","departmentId":"d","departmentName":"D"})",
       true},
      {"sync_reset_local_data", "{}", false},
      {"sync_unpair_with_full_sync", "{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.name, c.args).json,
              c.open_while_unregistered ? R"("AppStarting")" : R"({"error":{"message":"app_starting"},"result":null})")
        << c.name;
  }
  station_.register_state();
  const auto users = station_.text("SELECT group_concat(id) FROM (SELECT id FROM users ORDER BY id)");
  for (const bool registered : {false, true}) {
    set_registered(registered);
    for (const auto& c : cases) {
      const bool envelope = !c.open_while_unregistered;
      const auto refused = [&](const std::string& code) {
        return envelope ? R"({"error":{"message":")" + code + R"("},"result":null})" : "\"" + code + "\"";
      };
      station_.context().session().set(std::nullopt);
      const auto anonymous = call(c.name, c.args);
      if (c.open_while_unregistered && !registered) {
        EXPECT_TRUE(anonymous.ok) << c.name << anonymous.json;
        EXPECT_NE(anonymous.json.find("\"success\":false"), std::string::npos) << c.name << anonymous.json;
      } else {
        EXPECT_EQ(anonymous.json, refused(envelope ? "not_logged_in" : "NotLoggedIn")) << c.name << registered;
      }
      log_in_as({RoleType::Seller, RoleType::Manager});
      const auto seller = call(c.name, c.args);
      if (c.open_while_unregistered && !registered) {
        EXPECT_TRUE(seller.ok) << c.name;
      } else {
        EXPECT_EQ(seller.json, refused(envelope ? "not_authorized" : "NotAuthorized")) << c.name << registered;
      }
    }
  }
  // Nothing refused touched the data; the open calls only asked the server.
  EXPECT_EQ(station_.text("SELECT group_concat(id) FROM (SELECT id FROM users ORDER BY id)"), users);
  EXPECT_TRUE(stored().is_registered);
}

// Before, anyone could pair a till that was not registered yet, in wipe mode too, with a server
// of their choosing: the wipe erased the till's sales, shifts and products.
TEST_F(IpcPairingTest, AFreshTillPairsWithoutLoginButOneWithBusinessDataOrAWipeNeedsAnAdministrator) {
  station_.register_state();
  set_registered(false);
  LoopbackHttpServer server({LoopbackHttpServer::reply(204, "No Content", "")});  // every claim stays pending
  const auto claim = [&](const std::string& mode) {
    return call("sync_setup_claim_by_uuid", R"({"serverUrl":")" + server.base_url() + R"(","mode":")" + mode + R"("})")
        .json;
  };
  const std::string pending = R"({"success":false,"pending":true,"company_name":null,"device_id":null,"error":null})";
  // Each case is a statement and the one that undoes it, run in turn on the same station: SQL.
  struct PairingDataCase {
    std::string what, setup, undo;
  };
  const std::vector<PairingDataCase> cases = {
      {"the seed only", "", ""},
      {"an order",
       "INSERT INTO orders (id, order_type, d_created, summ, tax, device_id) VALUES ('o-held', 'Sale', "
       "'2026-03-01 08:00:00', '10', '0', 'till')",
       "DELETE FROM orders WHERE id = 'o-held'"},
      {"a shift",
       "INSERT INTO shifts (id, d_open, data_open, user_open_id, device_id) VALUES ('s-held', '2026-03-01 08:00:00', "
       "'{}', 'u-1', 'till')",
       "DELETE FROM shifts WHERE id = 's-held'"},
      {"a product of its own",
       "INSERT INTO products (id, name, short_name, product_type, unit_id, bar_code, article, balance, group_id, "
       "device_id) VALUES ('p-held', 'Coffee', 'Coffee', 'Product', '', 'C-1', 'C-1', '0', '', 'till')",
       "DELETE FROM products WHERE id = 'p-held'"},
      {"a default product renamed", "UPDATE products SET name = 'Бензин АИ92 Евро' WHERE article = '1'",
       "UPDATE products SET name = 'Бензин АИ92' WHERE article = '1'"},
  };
  for (const auto& c : cases) {
    if (!c.setup.empty()) station_.exec(c.setup);
    const bool fresh = c.setup.empty();
    for (const std::string mode : {"merge", "wipe"}) {
      const bool open = fresh && mode == "merge";
      station_.context().session().set(std::nullopt);
      EXPECT_EQ(claim(mode), open ? pending : R"("NotLoggedIn")") << c.what << " " << mode;
      log_in_as({RoleType::Seller, RoleType::Manager});
      EXPECT_EQ(claim(mode), open ? pending : R"("NotAuthorized")") << c.what << " " << mode;
      log_in_as({RoleType::Administrator});
      EXPECT_EQ(claim(mode), pending) << c.what << " " << mode;
    }
    if (!c.undo.empty()) station_.exec(c.undo);
  }
}

TEST_F(IpcPairingTest, LoginAndDepartmentsAnswerBeforeStartUpInTheirOwnForm) {
  LoopbackHttpServer server({LoopbackHttpServer::reply(401, "Unauthorized", "")});
  const auto login =
      call("sync_setup_login", R"({"serverUrl":")" + server.base_url() + R"(","login":"a","password":"b"})");
  EXPECT_TRUE(login.ok);
  EXPECT_EQ(
      login.json,
      R"j({"success":false,"access_token":null,"companies":[],"error":"validation_error.Ошибка авторизации (401)"})j");
  const auto departments = call("sync_setup_departments", R"({"serverUrl":null,"accessToken":"t","companyId":"c"})");
  EXPECT_TRUE(departments.ok);
  EXPECT_NE(departments.json.find(R"("success":false)"), std::string::npos);
  EXPECT_FALSE(call("sync_setup_login", R"({"login":"a"})").ok);  // a missing key rejects the call
}

TEST_F(IpcPairingTest, PairByCodeThenUnpair) {
  station_.register_state();
  LoopbackHttpServer server({LoopbackHttpServer::reply(
      200, "OK", R"({"device_token":"tok-1","device_id":"dev-1","company_id":"co-1","company_name":"Acme"})")});
  const auto paired = call("sync_setup_by_code",
                           R"({"serverUrl":")" + server.base_url() + R"(/api/v1/","code":"AB12","mode":"merge"})");
  ASSERT_TRUE(paired.ok) << paired.json;
  EXPECT_EQ(paired.json, R"({"success":true,"company_name":"Acme","device_id":"dev-1","error":null})");
  auto config = stored();
  EXPECT_TRUE(config.is_registered);
  EXPECT_EQ(config.server_url, server.base_url());

  const auto claim = call("sync_setup_claim_by_uuid", "{}");
  EXPECT_EQ(claim.json, "\"NotLoggedIn\"");
  log_in_as({RoleType::Administrator});
  EXPECT_EQ(call("sync_setup_claim_by_uuid", "{}").json,
            R"({"success":true,"pending":false,"company_name":"Acme","device_id":"dev-1","error":null})");

  station_.exec("DELETE FROM sync_queue");  // nothing waits to be pushed: no flush window
  station::testing::LogCapture audit;
  const auto unpaired = call("sync_unpair_with_full_sync");
  EXPECT_EQ(unpaired.json, R"({"error":null,"result":{"data":"Unpair complete — device ready for re-pairing"}})");
  EXPECT_FALSE(sync_ws::is_sync_engine_running(station_.app()));  // stopped before the reset
  config = stored();
  EXPECT_FALSE(config.is_registered);
  EXPECT_FALSE(config.device_token);
  EXPECT_EQ(config.device_id, std::optional<std::string>("dev-1"));
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM users WHERE device_id = 'dev-1'"), "2");
  EXPECT_EQ(audit.lines(),
            std::vector<std::string>{"info [ACTION] sync_unpair_with_full_sync | user: op [Administrator]"});
}

// Before, a wipe the server ordered at re-pairing dropped what the connected engine had not pushed
// yet, and the engine went on running while the tables were cleared.
TEST_F(IpcPairingTest, AWipeOrderedAtRePairingFirstPushesWhatIsQueuedThenStopsTheEngine) {
  station_.register_state();
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  dorvant::testing::ScopedEnv ca{"DORVANT_SYNC_CA_FILE", server.ca_file().string()};
  set_registered(true);
  auto engine = connected_engine(server);
  queue_mark("m-queued");
  log_in_as({RoleType::Administrator});
  server.issue_setup_code("CODE-WIPE", "device-after", "wipe");
  station::testing::LogCapture log(sync::kPairingTarget);

  const auto paired = call("sync_setup_by_code", R"({"serverUrl":")" + server.base_url() + R"(","code":"CODE-WIPE"})");
  EXPECT_EQ(paired.json, R"({"success":true,"company_name":"Fake Company","device_id":"device-after","error":null})");
  EXPECT_TRUE(server.stored("marks").contains("m-queued")) << "pushed before the wipe";
  EXPECT_TRUE(engine->wait_stopped(std::chrono::milliseconds(0))) << "the old engine's thread ended before the wipe";
  EXPECT_NE(sync_ws::current_sync_engine(station_.app()), engine);
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM marks WHERE id = 'm-queued'"), "0");
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM users WHERE device_id = 'device-after'"), "2");
  const auto lines = log.lines();
  const auto logged = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The wipe flushes what is still queued when it comes; on a busy machine the engine may have
  // pushed the change already (a reconnect's sync), and then the wipe has nothing to flush.
  if (logged("info 🔄 Pairing wipe: flushing 1 pending changes before the wipe")) {
    EXPECT_TRUE(logged("info ✅ Pairing wipe: push queue drained"));
  }
  for (const auto& line : lines) EXPECT_EQ(line.find("the wipe drops"), std::string::npos) << line;
  EXPECT_TRUE(sync_ws::shutdown_sync_engine(station_.app(), std::chrono::seconds(20)));
}

// The reset (unlike the unpair) does not push first: it stops the engine, waits for its thread and
// names in the log what it drops.
TEST_F(IpcPairingTest, AResetStopsTheEngineFirstAndNamesTheChangesItDrops) {
  station_.register_state();
  dorvant::testing::TempDir folder;
  fakes::SyncServer server(folder.path());
  set_registered(true);
  auto engine = connected_engine(server);
  queue_mark("m-one");
  queue_mark("m-two");
  log_in_as({RoleType::Administrator});
  station::testing::LogCapture log(sync::kPairingTarget);

  EXPECT_EQ(call("sync_reset_local_data").json, R"({"error":null,"result":{"data":"Factory reset complete"}})");
  EXPECT_TRUE(engine->wait_stopped(std::chrono::milliseconds(0))) << "the engine's thread ended before the reset";
  EXPECT_FALSE(server.stored("marks").contains("m-one"));
  const auto lines = log.lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "warning Factory reset: the wipe drops 2 changes not yet sent: marks 2"),
      lines.end());
  EXPECT_FALSE(stored().is_registered);
}

}  // namespace
}  // namespace dorvant::commands
