#include "app/inline_commands.hpp"

#include <gtest/gtest.h>

#include "app/core.hpp"
#include "commands/reply.hpp"
#include "station/command_context.hpp"

namespace dorvant::app {
namespace {

using commands::dispatch_command;
using commands::Invocation;
using commands::Router;

class RecordingDesktop final : public Desktop {
 public:
  void emit(std::string_view, std::string_view) override {}
  bool set_title(std::string_view window, std::string_view title, std::string& error) override {
    if (window == "broken") {
      error = "window is gone";
      return false;
    }
    titles.emplace_back(window, title);
    return true;
  }
  std::vector<std::string> windows() override { return {"main"}; }
  void show_message(std::string_view, std::string_view) override {}
  std::vector<std::pair<std::string, std::string>> titles;
};

class InlineCommandsTest : public ::testing::Test {
 protected:
  InlineCommandsTest() {
    register_all_commands(router_);
    app_.desktop = &desktop_;
  }
  // The state the start-up registers by the time commands stop answering "app_starting".
  void start_up() {
    app_.state.manage(std::make_shared<database::DataStore>(nullptr, std::nullopt));
    station::register_station_state(app_, std::nullopt);
    user_ = app_.state.try_get<station::Session>();
  }
  Reply call(std::string name, std::string args = "{}", std::string window = "main") {
    Invocation inv{std::move(name), std::move(args), false, std::move(window), &app_};
    return dispatch_command(router_, inv);
  }

  Router router_;
  RecordingDesktop desktop_;
  host::AppHandle app_;
  std::shared_ptr<station::Session> user_;
};

constexpr const char* kStarting = R"({"error":{"message":"app_starting"},"result":null})";
constexpr const char* kNotLoggedIn = R"({"error":{"message":"not_logged_in"},"result":null})";

// The commands the router answers, each defined with its area.
TEST_F(InlineCommandsTest, EnvelopeCommandsByStartupAndLogin) {
  struct Case {
    std::string name;
    std::string starting, anonymous, logged_in;
  };
  const std::vector<Case> cases = {
      {"get_current_shift", kStarting, kNotLoggedIn, R"({"error":null,"result":{"data":null}})"},
      {"get_shift_close_blockers", kStarting, kNotLoggedIn, R"({"error":null,"result":{"data":[]}})"},
      {"get_dispensers", kStarting, kNotLoggedIn, R"({"error":null,"result":{"data":[]}})"},
      {"logout", kStarting, R"({"error":null,"result":{"data":null}})", R"({"error":null,"result":{"data":null}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name).json, c.starting) << c.name;
  start_up();
  for (const auto& c : cases) EXPECT_EQ(call(c.name).json, c.anonymous) << c.name;
  for (const auto& c : cases) {
    records::UserEntity user;
    user.id = "user-1";
    user_->set(user);
    const Reply r = call(c.name);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json, c.logged_in) << c.name;
  }
  EXPECT_FALSE(user_->copy().has_value());  // the last logout cleared it
}

TEST_F(InlineCommandsTest, SetTitleActsOnTheCallingWindow) {
  EXPECT_EQ(call("set_title", R"({"title":""})").json, "null");
  EXPECT_EQ(call("set_title", R"({"title":"Колонка 2"})", "dispenser-monitor-1").json, "null");
  const std::vector<std::pair<std::string, std::string>> expected = {{"main", ""},
                                                                     {"dispenser-monitor-1", "Колонка 2"}};
  EXPECT_EQ(desktop_.titles, expected);
  const Reply refused = call("set_title", R"({"title":"x"})", "broken");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("Failed to set title: window is gone")");
}

TEST_F(InlineCommandsTest, PlainAnswersNeedNoStartup) {
  EXPECT_EQ(call("get_version").json, R"("0.5.6")");
  EXPECT_EQ(call("get_name").json, R"("dorvant")");
  const Reply ports = call("get_ports");
  EXPECT_TRUE(ports.ok);
  EXPECT_EQ(ports.json.front(), '[');
  EXPECT_EQ(ports.json.back(), ']');
}

}  // namespace
}  // namespace dorvant::app
