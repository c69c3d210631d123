// The auto-claim poller's cycles against a loopback server: failure counting and its events,
// the 429 back-off, the registration with its event and log line, and the task's end.

#include "peers/pairing/auto_claim.hpp"

#include <gtest/gtest.h>

#include "repositories/settings/device_config_repository.hpp"
#include "pairing_test_support.hpp"
#include "support/loopback_http.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"
#include "usecases/settings/stored_device_settings.hpp"

namespace dorvant::pairing {
namespace {

using dorvant::testing::LoopbackHttpServer;
using dorvant::testing::MigratedStore;

// Collects what the poller hands to its hooks, in call order. It belongs to the fixture, so
// several pollers built in one test add to the same lists.
struct ClaimEvents {
  std::vector<std::pair<std::string, std::string>> emitted;
  std::vector<EngineStart> engines;
};

// Gives each test its own station file, and builds pollers whose hooks write into events_. The
// hooks capture this, so a poller has to be gone before the fixture is; the tests hold theirs as
// locals of the test body.
class AutoClaimTest : public ::testing::Test {
 protected:
  AutoClaimTest() {
    database::KeystoreKey key{};
    key.fill(3);
    station_ = std::make_unique<MigratedStore>(key);
    // A registered device would end the task without a request, so the flag is cleared here. The
    // name 'till' is what the request body and the debug line are checked for later.
    station_->exec("UPDATE device_config SET is_registered = 0, device_id = 'old-dev', device_name = 'till'");
  }
  // Writes the server address into device_config before building the poller, since the poller gets
  // no URL argument. The second parameter is plain text appended to the address: "/api/v1/" there
  // stores "<base_url>/api/v1/" in the same base_url column.
  std::unique_ptr<AutoClaimPoller> poller_for(const std::string& base_url, std::string server_url_column = "") {
    station_->exec("UPDATE device_config SET base_url = '" + base_url + server_url_column + "'");
    AutoClaimHooks hooks{[this](std::string_view event, const std::string& payload) {
                           events_.emitted.emplace_back(std::string(event), payload);
                         },
                         [this](const EngineStart& start) { events_.engines.push_back(start); }};
    return std::make_unique<AutoClaimPoller>(station_->handle(),
                                             std::make_shared<usecases::StoredDeviceSettings>(station_->store()),
                                             std::move(hooks), HttpOptions{}, std::string("host-1"));
  }
  records::DeviceConfigEntity stored() { return repositories::load_device_config(station_->store()).value(); }

  std::unique_ptr<MigratedStore> station_;
  ClaimEvents events_;
};

TEST_F(AutoClaimTest, FailuresCountAndBackOff) {
  using R = LoopbackHttpServer;
  // One reply for each cycle, in order: the two expected lists below are read against this
  // sequence, so a reply added here needs an entry in both.
  LoopbackHttpServer server({R::reply(429, "Too Many Requests", "too many requests, retry in 30s"),
                             R::reply(429, "Too Many Requests", ""), R::reply(500, "Internal Server Error", "boom"),
                             R::reply(204, "No Content", ""), R::reply(404, "Not Found", "nope")});
  auto poller = poller_for(server.base_url());
  testing::LogLines log("dorvant_lib::app::auto_claim");
  // The 30 comes from "retry in 30s" in the body of the first 429. The second 429 has an empty
  // body and falls back to 10. Other answers ask for no back-off.
  const std::vector<std::int64_t> back_offs = {30, 10, 0, 0, 0};
  // A 429 counts as a failure just like a 500, so the count reaches 3 at the third reply. The 204
  // sets it back to 0, and the 404 after it starts again at 1.
  const std::vector<std::uint32_t> counts = {1, 2, 3, 0, 1};
  for (std::size_t i = 0; i < back_offs.size(); ++i) {
    const auto end = poller->run_cycle();
    EXPECT_FALSE(end.task_ended) << i;
    EXPECT_EQ(end.back_off.count(), back_offs[i]) << i;
    EXPECT_EQ(poller->consecutive_failures(), counts[i]) << i;
  }
  // Five cycles with four failures give a single event, because only the 500 brought the count to
  // three. The 404 came after the reset and stays below that.
  ASSERT_EQ(events_.emitted.size(), 1u);
  EXPECT_EQ(events_.emitted[0].first, "sync:claim-error");
  EXPECT_EQ(events_.emitted[0].second, R"({"consecutive":3,"kind":"server","message":"boom","status":500})");
  EXPECT_TRUE(testing::logged(
      log, "warning Auto-claim: 429 Too Many Requests — backing off 30s: too many requests, retry in 30s"));
  EXPECT_TRUE(testing::logged(log, "warning Auto-claim: server returned 500 Internal Server Error (3): boom"));
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].path, "/api/v1/public/devices/claim-by-uuid");
  // Position 23 is the length of {"app_version":"0.5.6", so the check also fixes the key order:
  // device_name follows directly after app_version. A version text of another length would move
  // it.
  EXPECT_EQ(seen[0].body.find(R"("device_name":"till")"), 23u);
  EXPECT_FALSE(stored().is_registered);

  // A new poller counts from zero, while events_ still holds the event of the first one.
  auto lost = poller_for(testing::closed_loopback_url());
  for (int i = 1; i <= 4; ++i) lost->run_cycle();
  // Four refused connections add two events, for the third and fourth failure, to the one already
  // there. Reporting thus goes on after the threshold instead of happening once.
  ASSERT_EQ(events_.emitted.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    auto payload = types::parse_json(events_.emitted[i].second).value();
    EXPECT_EQ(payload.find("kind")->as_string() ? *payload.find("kind")->as_string() : "", "network");
    // Index 1 must carry the count 3 and index 2 the count 4, hence i + 2.
    EXPECT_EQ(payload.find("consecutive")->as_u64().value(), i + 2);
  }
}

TEST_F(AutoClaimTest, ClaimedTillIsRegisteredPairedAndStartsTheEngine) {
  using R = LoopbackHttpServer;
  // The answer will carry no company_name, so an earlier value is needed to show that it gets
  // cleared.
  station_->exec("UPDATE device_config SET company_name = 'earlier'");
  station_->exec("UPDATE users SET device_id = 'old-dev'");
  // An empty token and a body that isn't JSON both come with status 200, yet neither may register
  // the device or end the task. Only the third reply holds a usable token.
  LoopbackHttpServer server({R::reply(200, "OK", R"({"device_token":""})"), R::reply(200, "OK", "not json"),
                             R::reply(201, "Created",
                                      R"({"device_token":"tok-9","device_id":"dev-9",)"
                                      R"("company_id":"co-9","sync_mode":"merge"})")});
  // The address is stored with the API suffix, and the checks after the claim expect server_url
  // and the engine's address without it.
  auto poller = poller_for(server.base_url(), "/api/v1/");
  testing::LogLines log("dorvant_lib::app::auto_claim");
  EXPECT_FALSE(poller->run_cycle().task_ended);
  EXPECT_TRUE(testing::logged(log, "warning Auto-claim: server returned 200 but no device_token"));
  // The request names the till's own system, never another one.
  EXPECT_TRUE(testing::logged(
      log, "debug device_uuid: " + stored().device_uuid + ", device_name: till, app_version: 0.5.6, os_info: linux"));
  EXPECT_FALSE(testing::log_mentions(log, "windows"));
  EXPECT_FALSE(poller->run_cycle().task_ended);
  EXPECT_TRUE(poller->run_cycle().task_ended);

  const auto config = stored();
  EXPECT_TRUE(config.is_registered);
  EXPECT_EQ(config.server_url, server.base_url());
  EXPECT_EQ(config.device_token, std::optional<std::string>("tok-9"));
  EXPECT_FALSE(config.company_name);  // absent in the answer: cleared
  EXPECT_EQ(config.company_id, std::optional<std::string>("co-9"));
  EXPECT_TRUE(testing::logged(log, "info ✅ Auto-claim: device registered as Some(\"dev-9\"), starting sync engine…"));
  EXPECT_FALSE(testing::log_mentions(log, "tok-9"));
  ASSERT_EQ(events_.emitted.size(), 1u);
  EXPECT_EQ(events_.emitted[0].first, "device:registered");
  EXPECT_EQ(events_.emitted[0].second, R"({"company_name":null,"device_id":"dev-9"})");
  // The engine is started once, by the successful cycle only, and gets the bare token although the
  // log must not show it.
  ASSERT_EQ(events_.engines.size(), 1u);
  EXPECT_EQ(events_.engines[0].server_url, server.base_url());
  EXPECT_EQ(events_.engines[0].device_token, "tok-9");
  EXPECT_EQ(events_.engines[0].device_uuid, config.device_uuid);
  // Merge: the local rows now belong to the new device id.
  EXPECT_EQ(station_->number("SELECT COUNT(*) FROM users WHERE device_id = 'old-dev'"), 0);
  EXPECT_GT(station_->number("SELECT COUNT(*) FROM users WHERE device_id = 'dev-9'"), 0);

  // Registered: the next cycle ends the task without a request.
  const auto before = server.requests().size();
  EXPECT_TRUE(poller->run_cycle().task_ended);
  EXPECT_EQ(server.requests().size(), before);
}

// The mode is sent in capitals and must still be recognised as a wipe. The answer also lacks a
// company_id, which doesn't stop the claim.
TEST_F(AutoClaimTest, WipeAnswerReseedsUnderTheNewId) {
  LoopbackHttpServer server(
      {LoopbackHttpServer::reply(200, "OK", R"({"device_token":"t","device_id":"dev-w","sync_mode":"WIPE"})")});
  dorvant::testing::rows::mark("local-mark").name("Local").device("old-dev").insert(station_->store());
  auto poller = poller_for(server.base_url());
  EXPECT_TRUE(poller->run_cycle().task_ended);
  // The inserted mark is looked up by its id, because the reseed fills the marks table again with
  // rows of its own.
  EXPECT_EQ(station_->number("SELECT COUNT(*) FROM marks WHERE id = 'local-mark'"), 0);
  EXPECT_EQ(station_->number("SELECT COUNT(*) FROM users WHERE device_id = 'dev-w'"), 2);
}

TEST_F(AutoClaimTest, TaskEndsAtOnceWhenStopped) {
  testing::SilentPeer peer;
  // The task takes over the poller, so the test can watch it only through the task from here on.
  auto poller = poller_for(peer.base_url());
  AutoClaimTask task(std::move(poller), std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a request is then in flight
  task.stop();                                                  // cancels it rather than waiting for its time limit
  EXPECT_TRUE(task.finished());
}

}  // namespace
}  // namespace dorvant::pairing
