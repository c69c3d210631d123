#pragma once
// The charging-service and EV commands on a test station: a fixture registers its commands on
// `router_`; the charging-service link is shut down with the station. Their guard table: each
// row's call is refused without a login ("NotLoggedIn"), refused to a Seller when it is for
// managers only ("NotAuthorized"), and let through for a Manager.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/commands/command_fixture.hpp"
#include "usecases/ev/csms_connection.hpp"

namespace dorvant::commands::testing {

struct CsmsGuardRow {
  const char* name;
  const char* args;
  bool manager_only;
};

class CsmsCommandTest : public CommandTest {
 protected:
  ~CsmsCommandTest() override {
    if (auto csms = station_.app().state.try_get<usecases::CsmsConnection>()) csms->shutdown(std::chrono::seconds(60));
  }

  static bool contains(const commands::Reply& r, const std::string& text) {
    return r.json.find(text) != std::string::npos;
  }

  void expect_guards(const std::vector<CsmsGuardRow>& rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      station_.context().session().set(std::nullopt);
      const auto anonymous = call(row.name, row.args);
      EXPECT_FALSE(anonymous.ok);
      EXPECT_TRUE(contains(anonymous, "NotLoggedIn")) << anonymous.json;
      log_in_as({records::RoleType::Seller});
      const auto seller = call(row.name, row.args);
      EXPECT_EQ(contains(seller, "NotAuthorized"), row.manager_only) << seller.json;
      log_in_as({records::RoleType::Manager});
      EXPECT_FALSE(contains(call(row.name, row.args), "NotAuthorized"));
    }
  }
};

}  // namespace dorvant::commands::testing
