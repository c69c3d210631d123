// Users and shifts through the headless runner: a whole working day, the session across a
// restart, and no password in any file the station writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared/types/json_kinds.hpp"
#include "tools/support/child_process.hpp"

namespace dorvant::headless {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAdminPassword = "adm-Secret-77";
constexpr const char* kSellerPassword = "sel-Secret-88";

class UsersRunner {
 public:
  UsersRunner(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
      : child_(argv, env) {}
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
    const auto id = std::to_string(++next_id_);
    child_.write_line(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
    while (auto line = child_.read_line(60s)) {
      auto json = types::parse_json(*line);
      if (!json || !json->find("id") || types::write_json(*json->find("id")) != id) continue;
      if (const auto* reply = json->find("reply")) return *reply;
      return types::Json();
    }
    ADD_FAILURE() << "no answer to " << cmd;
    return types::Json();
  }
  // "ok" or the envelope's error code.
  std::string outcome(const std::string& cmd, const std::string& args = "{}") {
    auto reply = call(cmd, args);
    const auto* error = reply.find("error");
    if (!error) return "no envelope: " + types::write_json(reply);
    return error->is_null() ? "ok" : *error->find("message")->as_string();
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
    auto runner = std::make_unique<UsersRunner>(
        std::vector<std::string>{std::getenv("DORVANT_HEADLESS"), "--data-dir", (tmp_.path() / "station").string()},
        std::map<std::string, std::string>{{"XDG_DATA_HOME", make_dir(tmp_, "xdg").string()},
                                           {"XDG_RUNTIME_DIR", make_dir(tmp_, "run").string()},
                                           {"HOME", make_dir(tmp_, "home").string()},
                                           {"NO_COLOR", "1"},
                                           {"DORVANT_ADMIN_PASSWORD", kAdminPassword}});
    runner->wait_ready();
    return runner;
  }
  // Every file under the temporary folder that contains `needle`.
  std::vector<std::string> files_containing(const std::string& needle) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp_.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find(needle) != std::string::npos) out.push_back(entry.path().string());
    }
    return out;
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
