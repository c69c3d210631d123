#pragma once
// The guard table of the charging-service and EV commands, which answer in their own form: each
// row's call is refused without a login ("NotLoggedIn"), refused to a Seller when it is for
// managers only ("NotAuthorized"), and let through for a Manager.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/reply.hpp"
#include "records/enums.hpp"

namespace dorvant::commands::testing {

struct CsmsGuardRow {
  const char* name;
  const char* args;
  bool manager_only;
};

// `call(name, args)` calls through the wrapper, `log_in(roles)` and `log_out()` set the session.
template <class Call, class LogIn, class LogOut>
void expect_csms_guards(const std::vector<CsmsGuardRow>& rows, Call call, LogIn log_in, LogOut log_out) {
  const auto mentions = [](const commands::Reply& r, const char* text) {
    return r.json.find(text) != std::string::npos;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log_out();
    const auto anonymous = call(row.name, row.args);
    EXPECT_FALSE(anonymous.ok);
    EXPECT_TRUE(mentions(anonymous, "NotLoggedIn")) << anonymous.json;
    log_in(std::vector{records::RoleType::Seller});
    const auto seller = call(row.name, row.args);
    EXPECT_EQ(mentions(seller, "NotAuthorized"), row.manager_only) << seller.json;
    log_in(std::vector{records::RoleType::Manager});
    EXPECT_FALSE(mentions(call(row.name, row.args), "NotAuthorized"));
  }
}

}  // namespace dorvant::commands::testing
