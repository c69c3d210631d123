#pragma once
// Command modules on a test station: a fixture registers its areas' commands on `router_` and
// calls them through the command wrapper as the main window does.
//
//   class IpcShelfTest : public testing::CommandTest {
//    protected:
//     IpcShelfTest() : CommandTest(/*with_state=*/false) { register_shelf_commands(router_); }
//   };
//   log_in_as({RoleType::Seller});
//   EXPECT_EQ(reply_answer(call("get_shelves")), "error:not_authorized");   // reply_text.hpp

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "commands/router.hpp"
#include "src/commands/reply_text.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"
#include "support/rows.hpp"

namespace dorvant::commands::testing {

class CommandTest : public ::testing::Test {
 protected:
  explicit CommandTest(bool with_state = true) : station_(with_state) {}

  commands::Reply call(std::string name, std::string args = "{}") {
    commands::Invocation inv{std::move(name), std::move(args), false, "main", &station_.app()};
    return commands::dispatch_command(router_, inv);
  }
  // The session's user becomes "op" (id "u-1") with these roles.
  void log_in_as(std::vector<records::RoleType> roles) {
    records::UserEntity u;
    u.id = "u-1";
    u.username = "op";
    u.roles = std::move(roles);
    station_.context().session().set(u);
  }

  static std::string outcome(const commands::Reply& r) { return reply_outcome(r); }

  // The guard of a command allowed to the administrator: "not_logged_in" without a session;
  // for a Manager, a Seller and an Operator (who counts as a Seller here) "not_authorized",
  // with no log line, unless the role is allowed, when the guard lets the call through.
  void expect_role_guard(const std::string& name, const std::string& args, bool manager, bool seller) {
    SCOPED_TRACE(name);
    station_.context().session().set(std::nullopt);
    EXPECT_EQ(reply_answer(call(name, args)), "error:not_logged_in");
    for (const auto& [role, allowed] : {std::pair{records::RoleType::Manager, manager},
                                        {records::RoleType::Seller, seller},
                                        {records::RoleType::Operator, seller}}) {
      station::testing::LogCapture log;
      log_in_as({role});
      const auto reply = reply_answer(call(name, args));
      if (allowed) {
        EXPECT_NE(reply, "error:not_authorized");
      } else {
        EXPECT_EQ(reply, "error:not_authorized");
        EXPECT_TRUE(log.lines().empty());
      }
    }
  }

  // A product "Аи-92" of that id, its unit "unit-l" and its group "group-fuel" (Топливо).
  void add_fuel_product(const std::string& id) {
    namespace rows = dorvant::testing::rows;
    const auto& store = *station_.store();
    rows::unit("unit-l").named("Литр", "л").stamped("t").insert(store);
    rows::group("group-fuel").name("Топливо").stamped("t").insert(store);
    rows::product(id)
        .named("Аи-92", "A92")
        .unit("unit-l")
        .group("group-fuel")
        .bar_code("4780000000017")
        .article("92")
        .image_paths("[]")
        .insert(store);
  }

  station::testing::Station station_;
  commands::Router router_;
};

}  // namespace dorvant::commands::testing
