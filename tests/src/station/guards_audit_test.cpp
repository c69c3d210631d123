/*
 * Checks who may run a command and what the action log says about it. One table of users is put
 * through the guard functions and the named access rules, which must agree, and through the plain
 * log line. A second test logs records with data and searches the captured text for secrets. Both
 * read the user from the session that the context holds.
 */
#include <gtest/gtest.h>

#include "records/user_records.hpp"
#include "records/device_config_entity.hpp"
#include "station/audit.hpp"
#include "station/guards.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::station {
namespace {

using records::RoleType;
using types::AppError;

// The id is built first because the username is moved from on the next line.
std::optional<records::UserEntity> user_with(std::string username, std::vector<RoleType> roles) {
  records::UserEntity u;
  u.id = "id-" + username;
  u.username = std::move(username);
  u.roles = std::move(roles);
  return u;
}

TEST(GuardsAuditTest, GuardsAndLinesByUser) {
  testing::Station station;
  const auto ctx = station.context();
  // Lets passing and failing guards share one column type in the table. It works as long as no
  // guard returns the Unknown kind itself, since that would read as a pass.
  const AppError none = AppError(types::AppErrorKind::Unknown);  // stands for "passes"
  struct Case {
    std::string name;
    std::optional<records::UserEntity> user;
    // any_of_none is the answer when the list of allowed roles is empty. Such a list admits
    // nobody, not even an administrator, and an anonymous user still gets NotLoggedIn, so the
    // login is checked before the roles.
    AppError login, admin, admin_or_manager, any_of_none;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"anonymous", std::nullopt, AppError::NotLoggedIn(), AppError::NotLoggedIn(), AppError::NotLoggedIn(),
       AppError::NotLoggedIn(), "[ACTION] get_current_shift | user: anonymous"},
      {"seller", user_with("seller1", {RoleType::Seller}), none, AppError::NotAuthorized(), AppError::NotAuthorized(),
       AppError::NotAuthorized(), "[ACTION] get_current_shift | user: seller1 [Seller]"},
      {"administrator", user_with("admin", {RoleType::Administrator}), none, none, none, AppError::NotAuthorized(),
       "[ACTION] get_current_shift | user: admin [Administrator]"},
      {"manager and administrator", user_with("boss", {RoleType::Manager, RoleType::Administrator}), none, none, none,
       AppError::NotAuthorized(), "[ACTION] get_current_shift | user: boss [Manager, Administrator]"},
      {"no roles", user_with("nobody", {}), none, AppError::NotAuthorized(), AppError::NotAuthorized(),
       AppError::NotAuthorized(), "[ACTION] get_current_shift | user: nobody []"},
  };
  auto outcome = [&](types::Result<void> r) { return r ? none : r.error(); };
  for (const auto& c : cases) {
    // Replaces the user left by the previous case; nullopt means nobody is logged in.
    ctx.session().set(c.user);
    EXPECT_EQ(outcome(require_login(ctx)), c.login) << c.name;
    EXPECT_EQ(outcome(require_role(ctx, RoleType::Administrator)), c.admin) << c.name;
    EXPECT_EQ(outcome(require_any_role(ctx, {RoleType::Administrator, RoleType::Manager})), c.admin_or_manager)
        << c.name;
    EXPECT_EQ(outcome(require_any_role(ctx, std::span<const RoleType>())), c.any_of_none) << c.name;
    // The named rules the commands use give the same answers.
    EXPECT_EQ(outcome(require(ctx, kAnyone)), none) << c.name;
    EXPECT_EQ(outcome(require(ctx, kLoggedIn)), c.login) << c.name;
    EXPECT_EQ(outcome(require(ctx, kAdministrator)), c.admin) << c.name;
    EXPECT_EQ(outcome(require(ctx, kAdministratorOrManager)), c.admin_or_manager) << c.name;
    EXPECT_EQ(outcome(require(ctx, Access{Access::Kind::AnyRoleOf, RoleSet{}})), c.any_of_none) << c.name;
    // Created anew for each case and only after the guards have run, so the comparison below
    // demands exactly one line.
    testing::LogCapture log;
    log_action(ctx, "get_current_shift");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"info " + c.line}) << c.name;
  }
}

TEST(GuardsAuditTest, DataLinesMaskEverySecret) {
  testing::Station station;
  const auto ctx = station.context();
  ctx.session().set(user_with("admin", {RoleType::Administrator}));

  // The password is a SecretText, while the config's two secrets below are ordinary fields.
  // Masking therefore has to work by type in one record and by field in the other.
  records::CreateUserDTO create{"Ann Lee", "ann", "+998", records::SecretText("hunter2-pass"), {RoleType::Seller}};
  records::DeviceConfigEntity config;
  config.id = "singleton";
  config.device_uuid = "uuid-1";
  config.device_token = "tok-SECRET-1";
  config.csms_api_key = "key-SECRET-2";
  records::UpdateUserDTO update{"u-1", "Ann \"Lee\"", "+998", {RoleType::Manager, RoleType::Seller}};

  testing::LogCapture log;
  log_action_with_data(ctx, "create_user", create);
  log_action_with_data(ctx, "update_device_config", config);
  log_action_with_data(ctx, "update_user", update);
  // Values without a record type of their own are grouped, and they print as a bare tuple without
  // field names.
  log_action_with_data(ctx, "register_device",
                       debug_group(std::string("Till 1"), std::string("https://x"), std::string("ACME")));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  // Each secret is looked for in all four lines, not only in the line of the record that holds it.
  for (const auto& secret : {"hunter2-pass", "tok-SECRET-1", "key-SECRET-2"}) {
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  EXPECT_NE(lines[0].find("password: \"***\""), std::string::npos) << lines[0];
  // An optional secret keeps its Some wrapper, so the log still tells that a token is set without
  // showing it.
  EXPECT_NE(lines[1].find("device_token: Some(***)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("csms_api_key: Some(***)"), std::string::npos) << lines[1];
  EXPECT_TRUE(
      lines[1].starts_with("info [ACTION] update_device_config | user: admin [Administrator] | data: "
                           "DeviceConfigEntity { id: \"singleton\", "
                           "device_uuid: \"uuid-1\", device_id: None,"))
      << lines[1];
  // Compared as a whole line: quotes inside a value are escaped, so Ann "Lee" cannot be mistaken
  // for the end of the field, and roles keep the order they were given in.
  EXPECT_EQ(lines[2],
            "info [ACTION] update_user | user: admin [Administrator] | data: UpdateUserDTO { id: \"u-1\", full_name: "
            "\"Ann \\\"Lee\\\"\", phone_number: \"+998\", roles: [Manager, Seller] }");
  EXPECT_EQ(
      lines[3],
      "info [ACTION] register_device | user: admin [Administrator] | data: (\"Till 1\", \"https://x\", \"ACME\")");
}

}  // namespace
}  // namespace dorvant::station
