#pragma once
// A started core on a fresh data folder (seeded admin password known), with helpers to call
// commands and read their envelopes.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/core.hpp"
#include "src/commands/reply_text.hpp"
#include "shared/types/json_kinds.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::commands::testing {

inline constexpr const char* kAdminPassword = "admin-pw-1";

class StationCore : public ::testing::Test {
 protected:
  StationCore() { start(); }

  void start() {
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    app::InitHooks hooks;
    hooks.on_finished = [finished] { finished->set_value(); };
    hooks.exit_process = [](int code) { ADD_FAILURE() << "start-up ended the process with " << code; };
    core_ = app::start_core_with(app::CoreOptions{data_dir(), nullptr}, std::move(hooks));
    done.wait();
  }
  void restart() {
    core_->shutdown();
    core_.reset();
    start();
  }

  std::filesystem::path data_dir() const { return dir_.path() / "data"; }

  commands::Reply call(std::string name, std::string args = "{}") {
    std::promise<commands::Reply> promise;
    auto future = promise.get_future();
    core_->invoke(std::move(name), std::move(args), [&promise](commands::Reply r) { promise.set_value(std::move(r)); });
    return future.get();
  }

  // The envelope's error code, or "ok".
  static std::string outcome(const commands::Reply& reply) { return reply_outcome(reply); }
  std::string outcome(std::string name, std::string args = "{}") {
    return outcome(call(std::move(name), std::move(args)));
  }

  // The envelope's result.data (null Json on an error).
  types::Json data(const commands::Reply& reply) {
    auto json = types::parse_json(reply.json);
    if (!json || !json->find("result") || json->find("result")->is_null()) return types::Json();
    return *json->find("result")->find("data");
  }
  types::Json data(std::string name, std::string args = "{}") { return data(call(std::move(name), std::move(args))); }

  static std::string text(const types::Json& j, std::string_view key) {
    const auto* v = j.find(key);
    return v && v->as_string() ? *v->as_string() : "<none>";
  }

  std::string login(const std::string& user, const std::string& password) {
    return outcome("login", R"({"params":{"username":")" + user + R"(","password":")" + password + R"("}})");
  }

  // A guard table: each case's `command` with `args` answers "not_logged_in" after a logout,
  // then its `seller`, `manager` and `admin` outcomes as the users seller1 and manager1 (each
  // with the password "pw-" and the name) and the administrator.
  template <class RoleOutcomes>
  void expect_outcomes_by_role(const std::vector<RoleOutcomes>& cases) {
    ASSERT_EQ(outcome("logout"), "ok");
    for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), "not_logged_in") << c.command;
    ASSERT_EQ(login("seller1", "pw-seller1"), "ok");
    for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.seller) << "seller: " << c.command;
    ASSERT_EQ(login("manager1", "pw-manager1"), "ok");
    for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.manager) << "manager: " << c.command;
    ASSERT_EQ(login("admin", kAdminPassword), "ok");
    for (const auto& c : cases) EXPECT_EQ(outcome(c.command, c.args), c.admin) << "admin: " << c.command;
  }

  dorvant::testing::TempDir dir_;
  dorvant::testing::ScopedEnv xdg_{"XDG_DATA_HOME", (dir_.path() / "xdg").string()};
  dorvant::testing::ScopedEnv admin_{"DORVANT_ADMIN_PASSWORD", kAdminPassword};
  std::unique_ptr<app::Core> core_;
};

}  // namespace dorvant::commands::testing
