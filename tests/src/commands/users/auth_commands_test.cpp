/*
 * Checks login, is_login and logout with a manual sleeper, so the slowing of repeated failures is
 * tested without real waiting. Calls go through the router to commands that share the fixture's
 * throttle; the throttle asks the sleeper for its delays, and the test reads them back after each
 * attempt. The second test follows one user's roles into the reply, the session and the log line.
 */
#include "commands/users/auth_commands.hpp"

#include <gtest/gtest.h>

#include "usecases/users/password_rules.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;
using std::chrono::seconds;

class LoginCommands : public ::testing::Test {
 protected:
  // Two names are needed: clerk gathers the failures, and other shows that a different name is not
  // slowed by them. Passwords are stored as hashes, so login has something to check the typed text
  // against.
  LoginCommands() {
    register_auth_commands(router_, throttle_);
    station_.add_user("u-clerk", "clerk", {"Seller", "Administrator", "Operator"});
    station_.add_user("u-other", "other", {"Manager"});
    for (const auto& [id, password] : {std::pair{"u-clerk", "right"}, std::pair{"u-other", "pw-other"}})
      station_.exec("UPDATE users SET password = '" + *usecases::hash_new_password(password) + "' WHERE id = '" + id +
                    "'");
  }

  commands::Reply call(std::string name, std::string args = "{}") {
    commands::Invocation inv{std::move(name), std::move(args), false, "main", &station_.app()};
    return commands::dispatch_command(router_, inv);
  }
  std::string login(const std::string& name, const std::string& password) {
    auto reply = call("login", R"({"params":{"username":")" + name + R"(","password":")" + password + R"("}})");
    auto json = types::parse_json(reply.json);
    const auto* error = json ? json->find("error") : nullptr;
    // Without an error member the call itself was rejected; the prefix keeps that apart from a
    // command's own refusal, such as not_logged_in.
    if (!error) return "rejected: " + reply.json;
    return error->is_null() ? "ok" : *error->find("message")->as_string();
  }
  // The sleeps the throttle asked for since the last look.
  std::vector<std::chrono::nanoseconds> new_sleeps() {
    // The sleeper's list keeps growing and seen_ holds the length already read: with seen_ at 2
    // and 3 entries, one is returned. Read it after every attempt, or the delays of several run
    // together.
    auto all = sleeper_.sleeps();
    std::vector<std::chrono::nanoseconds> out(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return out;
  }

  // The order matters: sleeper_ takes the station's clock, and throttle_ takes both.
  station::testing::Station station_;
  types::ManualSleeper sleeper_{station_.clock()};
  std::shared_ptr<usecases::LoginThrottle> throttle_ =
      std::make_shared<usecases::LoginThrottle>(station_.clock(), sleeper_);
  commands::Router router_;
  std::size_t seen_ = 0;
};

TEST_F(LoginCommands, RepeatedFailuresForOneNameAreSlowedWithTheSameAnswers) {
  struct Attempt {
    std::string name, password, answer;
    std::vector<std::chrono::nanoseconds> sleeps;
  };
  // The rows build on each other. Five failures pass without delay, then the waits are 1, 2 and 4
  // seconds, the last even for the right password. "Clerk" must count as "clerk", or guess-6 would
  // be only the fifth failure and would not wait.
  const std::vector<Attempt> attempts{
      {"clerk", "guess-1", "not_logged_in", {}},
      {"clerk", "guess-2", "not_logged_in", {}},
      {"Clerk", "guess-3", "not_logged_in", {}},
      {"clerk", "guess-4", "not_logged_in", {}},
      {"clerk", "guess-5", "not_logged_in", {}},
      {"clerk", "guess-6", "not_logged_in", {seconds(1)}},
      {"clerk", "guess-7", "not_logged_in", {seconds(2)}},
      {"other", "pw-other", "ok", {}},
      {"nobody", "x", "db_data_not_found.user_not_found", {}},
      {"clerk", "right", "ok", {seconds(4)}},
      // The clerk's login keeps the name slowed: a guesser beside the clerk waits its turn on.
      {"clerk", "guess-8", "not_logged_in", {seconds(4)}},
  };
  for (const auto& a : attempts) {
    EXPECT_EQ(login(a.name, a.password), a.answer) << a.name << " " << a.password;
    EXPECT_EQ(new_sleeps(), a.sleeps) << a.name << " " << a.password;
  }
}

TEST_F(LoginCommands, RolesComeInTheUsersOwnOrderInTheReplyAndTheSession) {
  const auto reply = call("login", R"({"params":{"username":"clerk","password":"right"}})");
  auto user = types::read_json_value<records::UserEntity>(*types::parse_json(reply.json)->find("result")->find("data"));
  ASSERT_TRUE(user) << reply.json;
  // This order is not alphabetical, so a list sorted on the way would fail.
  const std::vector order{RoleType::Seller, RoleType::Administrator, RoleType::Operator};
  EXPECT_EQ(user->roles, order);
  EXPECT_EQ(station::current_user(station_.context())->roles, order);
  EXPECT_NE(call("is_login").json.find(R"("roles":["Seller","Administrator","Operator"])"), std::string::npos);

  // Started after the login, so the logout's line is the only one expected.
  station::testing::LogCapture log;
  EXPECT_EQ(call("logout").json, R"({"error":null,"result":{"data":null}})");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"info [ACTION] logout | user: clerk [Seller, Administrator, Operator]"});
  EXPECT_EQ(call("is_login").json, R"({"error":null,"result":{"data":null}})");
}

}  // namespace
}  // namespace dorvant::commands
