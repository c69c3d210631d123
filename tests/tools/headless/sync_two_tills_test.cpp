// Two tills, each a headless runner on its own data folder, paired to one central server (the
// fake one, over TLS) through their own commands: one by setup code, one by claim. A user made on
// one till reaches the other with its roles, and a change made there comes back. Then a runner
// closed while connected ends its session before it exits.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "fakes/sync_server.hpp"
#include "tools/support/headless_call.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;
using types::Json;

constexpr const char* kTillAdminPassword = "adm-Till-Pass-5";

// One till: a headless runner on a data folder of its own, trusting the fake server's CA.
class SyncTill {
 public:
  SyncTill(const dorvant::testing::TempDir& tmp, const std::string& name, const fakes::SyncServer& server)
      : child_(dorvant::testing::start_headless_runner(dorvant::testing::make_dir(tmp, name),
                                                       {{"DORVANT_LOG", "error"},
                                                        {"DORVANT_ADMIN_PASSWORD", kTillAdminPassword},
                                                        {"DORVANT_OPERATOR_PASSWORD", "op-Till-Pass-6"},
                                                        {"DORVANT_SYNC_CA_FILE", server.ca_file().string()}})) {}
  ~SyncTill() {
    child_.close_stdin();
    child_.wait_exit(60s);
  }
  SyncTill(const SyncTill&) = delete;
  SyncTill& operator=(const SyncTill&) = delete;

  // The reply of one command (its JSON value), or null when none came.
  Json call(const std::string& cmd, const std::string& args = "{}") {
    if (auto reply = dorvant::testing::call_headless(child_, std::to_string(++next_id_), cmd, args)) return *reply;
    ADD_FAILURE() << "no answer to " << cmd;
    return Json();
  }
  // "ok" or the envelope's error code.
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    return dorvant::testing::reply_outcome(call(cmd, args));
  }
  // The envelope's data, or null.
  Json data(const std::string& cmd, const std::string& args = "{}") {
    const auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() && result->find("data") ? *result->find("data") : Json();
  }

  bool wait_ready() {
    return eventually([&] { return outcome("is_login") != "app_starting"; });
  }
  // Signs in as the seeded administrator (again: a pull may have replaced the user row).
  bool sign_in() {
    return outcome("login", R"({"params":{"username":"admin","password":")" + std::string(kTillAdminPassword) +
                                R"("}})") == "ok";
  }
  std::string sync_state() {
    const auto status = data("sync_get_status");
    const auto* state = status.find("state");
    return state && state->as_string() ? *state->as_string() : std::string();
  }
  // The user `username` as `list_user` shows it, or null.
  Json user_named(const std::string& username) {
    if (!sign_in()) return Json();
    const auto users = data("list_user");
    if (!users.as_array()) return Json();
    for (const auto& user : *users.as_array())
      if (const auto* name = user.find("username"); name && name->as_string() && *name->as_string() == username)
        return user;
    return Json();
  }
  std::optional<int> finish() {
    child_.close_stdin();
    return child_.wait_exit(60s);
  }

  // Polls `done` (every 100 ms) for at most `limit`.
  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return done();
  }

 private:
  dorvant::testing::ChildProcess child_;
  int next_id_ = 0;
};

std::string till_text(const Json& value, std::string_view key) {
  const auto* member = value.find(key);
  return member && member->as_string() ? *member->as_string() : std::string();
}

// The roles of a user as `list_user` shows them, sorted.
std::vector<std::string> till_roles(const Json& user) {
  std::vector<std::string> out;
  if (const auto* roles = user.find("roles"); roles && roles->as_array())
    for (const auto& role : *roles->as_array())
      if (role.as_string()) out.push_back(*role.as_string());
  std::sort(out.begin(), out.end());
  return out;
}

// Pairs till one by setup code and till two by claim (pending until the server claims it).
void pair_two_tills(fakes::SyncServer& server, SyncTill& one, SyncTill& two) {
  const std::string url = R"("serverUrl":")" + server.base_url() + R"(")";
  server.issue_setup_code("CODE-ONE", "device-one");
  const auto by_code = one.call("sync_setup_by_code", "{" + url + R"(,"code":"CODE-ONE"})");
  ASSERT_EQ(by_code.find("success") ? types::write_json(*by_code.find("success")) : "", "true")
      << types::write_json(by_code);
  EXPECT_EQ(till_text(by_code, "device_id"), "device-one");

  const auto waiting = two.call("sync_setup_claim_by_uuid", "{" + url + "}");
  ASSERT_EQ(types::write_json(*waiting.find("pending")), "true") << types::write_json(waiting);
  const auto claims = server.received("CLAIM");
  ASSERT_EQ(claims.size(), 1u);
  server.claim_device(till_text(*types::parse_json(claims.front()), "device_uuid"), "device-two");
  const auto claimed = two.call("sync_setup_claim_by_uuid", "{" + url + "}");
  ASSERT_EQ(types::write_json(*claimed.find("success")), "true") << types::write_json(claimed);
  EXPECT_EQ(till_text(claimed, "device_id"), "device-two");

  ASSERT_TRUE(SyncTill::eventually([&] { return one.sync_state() == "Connected"; })) << one.sync_state();
  ASSERT_TRUE(SyncTill::eventually([&] { return two.sync_state() == "Connected"; })) << two.sync_state();
}

TEST(SyncTwoTills, AUserMadeOnOneTillReachesTheOtherWithItsRolesAndAChangeThereComesBack) {
  dorvant::testing::TempDir tmp;
  fakes::SyncServer server(dorvant::testing::make_dir(tmp, "server"));
  SyncTill one(tmp, "one", server);
  SyncTill two(tmp, "two", server);
  ASSERT_TRUE(one.wait_ready());
  ASSERT_TRUE(two.wait_ready());
  ASSERT_NO_FATAL_FAILURE(pair_two_tills(server, one, two));

  ASSERT_TRUE(one.sign_in());
  const auto made = one.data("create_user", R"({"params":{"full_name":"Cashier Seven","username":"cashier7",)"
                                            R"("phone_number":"+998901112233","password":"cash-Pass-7",)"
                                            R"("roles":["Seller","Operator"]}})");
  const auto id = till_text(made, "id");
  ASSERT_FALSE(id.empty()) << types::write_json(made);

  Json arrived;
  ASSERT_TRUE(SyncTill::eventually([&] {
    arrived = two.user_named("cashier7");
    return !arrived.is_null() && till_roles(arrived).size() == 2;
  })) << types::write_json(arrived);
  EXPECT_EQ(till_text(arrived, "id"), id);
  EXPECT_EQ(till_text(arrived, "full_name"), "Cashier Seven");
  EXPECT_EQ(till_roles(arrived), (std::vector<std::string>{"Operator", "Seller"}));

  ASSERT_TRUE(two.sign_in());
  const auto changed = two.data("update_user", R"({"params":{"id":")" + id +
                                                   R"(","full_name":"Cashier Eight","phone_number":"+998901112233",)"
                                                   R"("roles":["Seller","Manager"]}})");
  ASSERT_EQ(till_text(changed, "full_name"), "Cashier Eight") << types::write_json(changed);

  Json back;
  ASSERT_TRUE(SyncTill::eventually([&] {
    back = one.user_named("cashier7");
    return till_text(back, "full_name") == "Cashier Eight" &&
           till_roles(back) == std::vector<std::string>{"Manager", "Seller"};
  })) << types::write_json(back);
  EXPECT_EQ(till_text(back, "id"), id);
  const auto on_server = server.stored("users");
  ASSERT_TRUE(on_server.contains(id));
  EXPECT_EQ(on_server.at(id).origin_device_id, "device-two");

  EXPECT_EQ(one.finish(), 0);
  EXPECT_EQ(two.finish(), 0);
}

// Before, the engine's thread was left running when the core ended: the process exited under it
// (no close frame, and a write of the engine could meet a closed store). Now the end of the core
// stops and joins it, and the session ends with a close frame.
TEST(SyncTwoTills, ARunnerClosedWhileConnectedEndsItsSessionBeforeItExits) {
  dorvant::testing::TempDir tmp;
  fakes::SyncServer server(dorvant::testing::make_dir(tmp, "server"));
  SyncTill till(tmp, "one", server);
  ASSERT_TRUE(till.wait_ready());
  server.issue_setup_code("CODE-CLOSE", "device-close");
  const auto paired =
      till.call("sync_setup_by_code", R"({"serverUrl":")" + server.base_url() + R"(","code":"CODE-CLOSE"})");
  ASSERT_EQ(till_text(paired, "device_id"), "device-close") << types::write_json(paired);
  ASSERT_TRUE(SyncTill::eventually([&] { return till.sync_state() == "Connected"; })) << till.sync_state();
  ASSERT_EQ(server.sessions_closed_by_client(), 0u);

  EXPECT_EQ(till.finish(), 0);
  // The runner has exited: the close frame came before, or never.
  EXPECT_TRUE(server.wait_until([&] { return server.sessions_closed_by_client() == 1; }));
  EXPECT_TRUE(server.wait_until([&] { return server.open_sessions() == 0; }));
}

}  // namespace
}  // namespace dorvant::headless
