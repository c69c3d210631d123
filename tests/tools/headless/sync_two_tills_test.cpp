// Two tills, each a headless runner on its own data folder, paired to one central server (the
// fake one, over TLS) through their own commands: one by setup code, one by claim. A user made on
// one till reaches the other with its roles, and a change made there comes back. After pairing,
// each user name and each default product has one live row, the same on both tills and on the
// server, and one password opens the administrator everywhere. The same product edited on both
// tills at once ends the same everywhere. Against a server that rejects older changes both tills
// settle on the same rows after a few pushes. Then a runner closed while connected ends its
// session before it exits.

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
  SyncTill(const dorvant::testing::TempDir& tmp, const std::string& name, const fakes::SyncServer& server,
           std::string admin_password = kTillAdminPassword)
      : admin_password_(std::move(admin_password)),
        child_(dorvant::testing::start_headless_runner(dorvant::testing::make_dir(tmp, name),
                                                       {{"DORVANT_LOG", "error"},
                                                        {"DORVANT_ADMIN_PASSWORD", admin_password_},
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
  bool sign_in() { return sign_in_with(admin_password_); }
  bool sign_in_with(const std::string& password) {
    return outcome("login", R"({"params":{"username":"admin","password":")" + password + R"("}})") == "ok";
  }
  const std::string& admin_password() const { return admin_password_; }
  std::string sync_state() {
    const auto status = data("sync_get_status");
    const auto* state = status.find("state");
    return state && state->as_string() ? *state->as_string() : std::string();
  }
  // The user `username` as `list_user` shows it, or null.
  Json user_named(const std::string& username) {
    if (!sign_in()) return Json();
    return user_in_list(username);
  }
  // The same, with the session as it is.
  Json user_in_list(const std::string& username) {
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
  std::string admin_password_;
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

// Two tills and the central server they pair with, the tills started and ready for commands.
class SyncTwoTillsRun {
 public:
  explicit SyncTwoTillsRun(const std::string& one_password = kTillAdminPassword,
                           const std::string& two_password = kTillAdminPassword)
      : server_(dorvant::testing::make_dir(tmp_, "server")),
        one_(tmp_, "one", server_, one_password),
        two_(tmp_, "two", server_, two_password) {}

  bool ready() { return one_.wait_ready() && two_.wait_ready(); }
  void pair() { pair_two_tills(server_, one_, two_); }
  fakes::SyncServer& server() { return server_; }
  SyncTill& one() { return one_; }
  SyncTill& two() { return two_; }

 private:
  dorvant::testing::TempDir tmp_;
  fakes::SyncServer server_;
  SyncTill one_;
  SyncTill two_;
};

TEST(SyncTwoTills, AUserMadeOnOneTillReachesTheOtherWithItsRolesAndAChangeThereComesBack) {
  SyncTwoTillsRun run;
  auto& server = run.server();
  auto& one = run.one();
  auto& two = run.two();
  ASSERT_TRUE(run.ready());
  ASSERT_NO_FATAL_FAILURE(run.pair());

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

// The live rows of an entity type on the server whose member `key` is `value`.
std::vector<std::string> live_on_server(const fakes::SyncServer& server, const std::string& type,
                                        const std::string& key, const std::string& value) {
  std::vector<std::string> out;
  for (const auto& [id, row] : server.stored(type)) {
    const auto* deleted = row.data.find("deleted_at");
    if (row.deleted_at || (deleted && !deleted->is_null())) continue;
    if (till_text(row.data, key) == value) out.push_back(id);
  }
  return out;
}

// The ids of a list's rows whose member `key` is `value`.
std::vector<std::string> ids_where(const Json& list, const std::string& key, const std::string& value) {
  std::vector<std::string> out;
  if (const auto* rows = list.as_array())
    for (const auto& row : *rows)
      if (till_text(row, key) == value) out.push_back(till_text(row, "id"));
  return out;
}

// Before, pairing a second till left each user name and each default product twice: till two
// retired its own administrator for till one's, till one then retired its own for till two's
// (so each till opened with the other's password), and the products whose article or bar code
// clashed were skipped for good, so each till lacked the other's.
TEST(SyncTwoTills, AfterPairingEachNameAndDefaultProductHasOneLiveRowAndOnePasswordEverywhere) {
  SyncTwoTillsRun run("adm-One-Pass-1", "adm-Two-Pass-2");
  const auto& server = run.server();
  auto& one = run.one();
  auto& two = run.two();
  ASSERT_TRUE(run.ready());
  ASSERT_TRUE(one.sign_in());
  ASSERT_TRUE(two.sign_in());
  ASSERT_NO_FATAL_FAILURE(run.pair());

  const std::vector<std::string> names = {"admin", "operator"};
  const std::vector<std::string> articles = {"1", "2", "3", "4", "EV001"};
  std::string state;
  const auto converged = [&] {
    state.clear();
    const auto one_users = one.data("list_user");
    const auto two_users = two.data("list_user");
    const auto one_products = one.data("get_products");
    const auto two_products = two.data("get_products");
    bool same = true;
    const auto check = [&](const std::string& what, const std::vector<std::string>& on_server,
                           const std::vector<std::string>& on_one, const std::vector<std::string>& on_two) {
      const bool ok = on_server.size() == 1 && on_one == on_server && on_two == on_server;
      if (!ok)
        state += what + ": server " + ::testing::PrintToString(on_server) + ", one " +
                 ::testing::PrintToString(on_one) + ", two " + ::testing::PrintToString(on_two) + "\n";
      same = same && ok;
    };
    for (const auto& name : names)
      check("user " + name, live_on_server(server, "users", "username", name), ids_where(one_users, "username", name),
            ids_where(two_users, "username", name));
    for (const auto& article : articles)
      check("product " + article, live_on_server(server, "products", "article", article),
            ids_where(one_products, "article", article), ids_where(two_products, "article", article));
    return same;
  };
  ASSERT_TRUE(SyncTill::eventually(converged)) << state;

  // The administrator that stayed opens both tills with its own password; the other opens none.
  const auto admin_id = live_on_server(server, "users", "username", "admin").front();
  const bool first_stays = server.stored("users").at(admin_id).origin_device_id == "device-one";
  const auto& kept = first_stays ? one.admin_password() : two.admin_password();
  const auto& gone = first_stays ? two.admin_password() : one.admin_password();
  for (auto* till : {&one, &two}) {
    EXPECT_TRUE(till->sign_in_with(kept));
    const auto admin = till->user_in_list("admin");
    EXPECT_EQ(till_text(admin, "id"), admin_id);
    const auto roles = till_roles(admin);
    EXPECT_NE(std::find(roles.begin(), roles.end(), "Administrator"), roles.end()) << types::write_json(admin);
    EXPECT_FALSE(till->sign_in_with(gone));
  }
  EXPECT_EQ(one.finish(), 0);
  EXPECT_EQ(two.finish(), 0);
}

// Before, a live change overwrote a row whose own change was still queued: the till's value
// never came back, and the two tills ended swapped, one of them unlike the server.
TEST(SyncTwoTills, TheSameProductEditedOnBothTillsAtOnceEndsTheSameEverywhere) {
  SyncTwoTillsRun run;
  const auto& server = run.server();
  auto& one = run.one();
  auto& two = run.two();
  ASSERT_TRUE(run.ready());
  ASSERT_NO_FATAL_FAILURE(run.pair());
  ASSERT_TRUE(one.sign_in());
  ASSERT_TRUE(two.sign_in());

  // The unit and group of a default product of till one.
  const auto listed = one.data("get_products");
  ASSERT_TRUE(listed.as_array() && !listed.as_array()->empty()) << types::write_json(listed);
  const auto& sample = listed.as_array()->front();
  const auto unit = till_text(*sample.find("unit"), "id");
  const auto group = till_text(*sample.find("group"), "id");
  const auto product_args = [&](const std::string& id, const std::string& name) {
    return R"({"params":{)" + (id.empty() ? std::string() : R"("id":")" + id + R"(",)") + R"("name":")" + name +
           R"(","short_name":"Both","product_type":"Product","unit_id":")" + unit + R"(","group_id":")" + group +
           R"(","bar_code":"BOTH-1","article":"BOTH-1","discount_ids":[],"tax_ids":[],"image_paths":[]}})";
  };
  const auto made = one.call("save_product", product_args("", "Made on one"));
  const auto* made_result = made.find("result");
  const auto id = made_result && made_result->find("data") ? till_text(*made_result->find("data"), "id") : "";
  ASSERT_FALSE(id.empty()) << types::write_json(made);
  const auto name_on = [&](SyncTill& till) {
    const auto products = till.data("get_products");
    if (const auto* rows = products.as_array())
      for (const auto& row : *rows)
        if (till_text(row, "id") == id) return till_text(row, "name");
    return std::string();
  };
  ASSERT_TRUE(SyncTill::eventually([&] { return name_on(two) == "Made on one"; }));

  // Both edits within one push period of either till.
  ASSERT_EQ(till_text(one.data("save_product", product_args(id, "Edited on one")), "name"), "Edited on one");
  ASSERT_EQ(till_text(two.data("save_product", product_args(id, "Edited on two")), "name"), "Edited on two");

  std::string seen;
  const auto same_everywhere = [&] {
    const auto on_server = server.stored("products");
    const auto server_name = on_server.contains(id) ? till_text(on_server.at(id).data, "name") : std::string();
    const auto on_one = name_on(one);
    const auto on_two = name_on(two);
    seen = "server '" + server_name + "', one '" + on_one + "', two '" + on_two + "'";
    const auto pending = [](SyncTill& till) { return types::write_json(till.data("sync_pending_count")); };
    return server_name != "Made on one" && on_one == server_name && on_two == server_name && pending(one) == "0" &&
           pending(two) == "0";
  };
  ASSERT_TRUE(SyncTill::eventually(same_everywhere)) << seen;
  EXPECT_TRUE(seen.find("Edited on") != std::string::npos) << seen;
  EXPECT_EQ(one.finish(), 0);
  EXPECT_EQ(two.finish(), 0);
}

// The ids of a list's rows, sorted.
std::vector<std::string> sorted_ids(const Json& list) {
  std::vector<std::string> out;
  if (const auto* rows = list.as_array())
    for (const auto& row : *rows) out.push_back(till_text(row, "id"));
  std::sort(out.begin(), out.end());
  return out;
}

// What a till holds live of the rows pairing folds (users and products) and of units: one line
// per list.
std::string live_rows(SyncTill& till) {
  std::string out;
  for (const auto* list : {"list_user", "get_products", "get_units"})
    out += std::string(list) + " " + ::testing::PrintToString(sorted_ids(till.data(list))) + "\n";
  return out;
}

// Before, against a server that rejects a change older than its row and answers with that row,
// the second till folded the first till's seed user and default products into its own, queued
// their deletions, had them rejected, applied the server's rows, folded them again and queued
// the same deletions again: thousands of PUSH a minute, changes pending for ever, and a unit made
// on the first till never reached the second (its CHANGE waited behind the push loop).
TEST(SyncTwoTills, AgainstAServerThatRejectsOlderChangesBothTillsSettleOnTheSameRows) {
  SyncTwoTillsRun run;
  auto& server = run.server();
  auto& one = run.one();
  auto& two = run.two();
  server.reject_older_changes();
  ASSERT_TRUE(run.ready());
  ASSERT_NO_FATAL_FAILURE(run.pair());

  // Far more than a settled pairing takes: past it the tills are looping.
  constexpr std::size_t kLooping = 200;
  const auto pushes = [&] { return server.received("PUSH").size(); };
  const auto pending = [](SyncTill& till) { return types::write_json(till.data("sync_pending_count")); };
  std::string seen;
  const auto settled = [&] {
    // A fold may retire the signed-in user: sign in again (one password opens both).
    if (!one.sign_in() || !two.sign_in()) return false;
    const auto on_one = live_rows(one);
    const auto on_two = live_rows(two);
    seen = "one:\n" + on_one + "two:\n" + on_two + "pending " + pending(one) + " / " + pending(two);
    return pending(one) == "0" && pending(two) == "0" && on_one == on_two;
  };
  ASSERT_TRUE(SyncTill::eventually([&] { return pushes() > kLooping || (server.rejected_changes() > 0 && settled()); }))
      << seen;
  ASSERT_LE(pushes(), kLooping) << "rejected " << server.rejected_changes() << "\n" << seen;
  ASSERT_TRUE(settled()) << seen;
  EXPECT_GT(server.rejected_changes(), 0u) << "the server refused the folds";

  // Quiet: a unit made on the first till reaches the second with a push or two, nothing more.
  const auto before = pushes();
  const auto made = one.data("save_unit", R"({"params":{"name":"Ящик","short_name":"ящ"}})");
  const auto unit = till_text(made, "id");
  ASSERT_FALSE(unit.empty()) << types::write_json(made);
  ASSERT_TRUE(SyncTill::eventually([&] {
    const auto units = sorted_ids(two.data("get_units"));
    return std::find(units.begin(), units.end(), unit) != units.end() && settled();
  })) << seen;
  EXPECT_LE(pushes() - before, 3u) << seen;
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
