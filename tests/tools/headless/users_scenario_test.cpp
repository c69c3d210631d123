// Users and shifts through the headless runner: a whole working day, the session across a
// restart, and no password in any file the station writes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tools/support/headless_call.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "adm-Secret-77";
constexpr const char* kSellerPassword = "sel-Secret-88";

class UsersRunner {
 public:
  explicit UsersRunner(const std::filesystem::path& folder)
      : child_(dorvant::testing::start_headless_runner(folder, {{"DORVANT_ADMIN_PASSWORD", kAdminPassword}})) {}
  // Waits until the start-up has finished (commands stop answering "app_starting").
  void wait_ready() {
    for (int i = 0; i < 600 && outcome("is_login") == "app_starting"; ++i) std::this_thread::sleep_for(50ms);
  }
  ~UsersRunner() {
    child_.close_stdin();
    child_.wait_exit(60s);
  }

  // Sends one command and waits for its answer: the reply's JSON value.
  types::Json call(const std::string& cmd, const std::string& args = "{}") {
    if (auto reply = dorvant::testing::call_headless(child_, std::to_string(++next_id_), cmd, args)) return *reply;
    ADD_FAILURE() << "no answer to " << cmd;
    return types::Json();
  }
  // "ok" or the envelope's error code.
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    return dorvant::testing::reply_outcome(call(cmd, args));
  }
  types::Json data(const std::string& cmd, const std::string& args = "{}") {
    auto reply = call(cmd, args);
    const auto* result = reply.find("result");
    return result && !result->is_null() ? *result->find("data") : types::Json();
  }

 private:
  dorvant::testing::ChildProcess child_;
  int next_id_ = 0;
};

std::string login_args(const std::string& user, const std::string& password) {
  return R"({"params":{"username":")" + user + R"(","password":")" + password + R"("}})";
}

class UsersScenario : public ::testing::Test {
 protected:
  std::unique_ptr<UsersRunner> start() {
    auto runner = std::make_unique<UsersRunner>(tmp_.path());
    runner->wait_ready();
    return runner;
  }
  // Every file under the temporary folder that contains `needle`.
  std::vector<std::string> files_containing(const std::string& needle) {
    return dorvant::testing::files_containing(tmp_.path(), needle);
  }
  dorvant::testing::TempDir tmp_;
};

TEST_F(UsersScenario, AdminCreatesASellerWhoWorksAShift) {
  {
    auto runner = start();
    ASSERT_EQ(runner->outcome("login", login_args("admin", kAdminPassword)), "ok");
    auto seller = runner->data("create_user", R"({"params":{"full_name":"Sam Seller","username":"sam",)"
                                              R"("phone_number":"+100","password":")" +
                                                  std::string(kSellerPassword) + R"(","roles":["Seller"]}})");
    ASSERT_TRUE(seller.find("id")) << types::write_json(seller);
    EXPECT_EQ(types::write_json(*seller.find("roles")), R"(["Seller"])");

    ASSERT_EQ(runner->outcome("login", login_args("sam", kSellerPassword)), "ok");
    EXPECT_EQ(runner->outcome("list_user"), "not_authorized");
    auto shift = runner->data("open_shift", R"({"params":{"data":[]}})");
    ASSERT_TRUE(shift.find("user_open")) << types::write_json(shift);
    EXPECT_EQ(types::write_json(*shift.find("user_open")->find("username")), R"("sam")");
    EXPECT_EQ(types::write_json(runner->data("get_current_shift")), types::write_json(shift));
    EXPECT_EQ(types::write_json(runner->data("get_shift_close_blockers")), "[]");
    auto closed = runner->data("close_shift", R"({"params":{"data":[]}})");
    EXPECT_EQ(types::write_json(*closed.find("version")), "2");
    EXPECT_TRUE(runner->data("get_current_shift").is_null());

    // The session survives a restart.
    ASSERT_EQ(runner->outcome("login", login_args("admin", kAdminPassword)), "ok");
  }
  {
    auto runner = start();
    // The session is restored by a start-up step that may finish after the first commands are
    // answered; the front end polls `is_login` the same way.
    auto user = runner->data("is_login");
    for (int i = 0; i < 100 && !user.find("username"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      user = runner->data("is_login");
    }
    ASSERT_TRUE(user.find("username")) << types::write_json(user);
    EXPECT_EQ(types::write_json(*user.find("username")), R"("admin")");
    EXPECT_EQ(runner->outcome("logout"), "ok");
  }
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "station" / "session.json"));
  EXPECT_EQ(files_containing(kAdminPassword), std::vector<std::string>{}) << "no log, database or session file";
  EXPECT_EQ(files_containing(kSellerPassword), std::vector<std::string>{});
}

}  // namespace
}  // namespace dorvant::headless
