// The command protocol every handler goes through: arguments, context, access, audit line,
// body, reply form.

#include "commands/command.hpp"

#include <gtest/gtest.h>

#include "records/catalogue_records.hpp"
#include "station/session.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using commands::ReplyForm;
using records::RoleType;
using Ctx = station::CommandContext;

class CommandProtocol : public testing::CommandTest {
 protected:
  CommandProtocol() : CommandTest(/*with_state=*/false) {
    // One command per access rule, envelope form, audit with data.
    for (const auto& [name, access] : std::vector<std::pair<std::string_view, station::Access>>{
             {"open_anyone", station::kAnyone},
             {"open_logged_in", station::kLoggedIn},
             {"open_administrator", station::kAdministrator},
             {"open_admin_or_manager", station::kAdministratorOrManager}}) {
      command<records::IdDTO>(router_, {name, access, kAuditData}, [this](const Ctx&, const records::IdDTO& dto) {
        ++runs_;
        return types::Result<std::string>(dto.id);
      });
    }
    command(router_, {.name = "own_form", .access = station::kLoggedIn, .audit = kNoAudit, .form = ReplyForm::Own},
            [](const Ctx&) {
              return types::Result<std::vector<int>>(std::vector{1, 2});
            });
    command(router_, {.name = "own_failure", .access = station::kLoggedIn, .audit = kNoAudit, .form = ReplyForm::Own},
            [](const Ctx&) { return types::Result<int>(std::unexpected(types::AppError::Validation("bad"))); });
    command(router_, {"envelope_void", station::kLoggedIn, kAuditAction},
            [](const Ctx&) { return types::Result<void>(); });
    command<records::ChangePasswordDTO>(
        router_, {"audit_selection", station::kLoggedIn, [](const records::ChangePasswordDTO& d) { return d.id; }},
        [](const Ctx&, const records::ChangePasswordDTO&) { return types::Result<void>(); });
    command<Flat<std::string, std::optional<std::int64_t>>>(
        router_, {.name = "audit_flat", .access = station::kLoggedIn, .audit = kAuditData, .keys = {"name", "count"}},
        [](const Ctx&, std::string name, std::optional<std::int64_t> count) {
          return types::Result<std::string>(name + "/" + std::to_string(count.value_or(-1)));
        });
    command<Flat<records::IdDTO>>(
        router_, {.name = "audit_one_flat", .access = station::kLoggedIn, .audit = kAuditData, .keys = {"item"}},
        [](const Ctx&, records::IdDTO dto) { return types::Result<std::string>(dto.id); });
  }

  commands::Reply call(std::string name, std::string args = R"({"params":{"id":"x-1"}})") {
    return CommandTest::call(std::move(name), std::move(args));
  }

  int runs_ = 0;
};

constexpr const char* kStarting = R"({"error":{"message":"app_starting"},"result":null})";
constexpr const char* kNotLoggedIn = R"({"error":{"message":"not_logged_in"},"result":null})";
constexpr const char* kNotAuthorized = R"({"error":{"message":"not_authorized"},"result":null})";
constexpr const char* kRan = R"({"error":null,"result":{"data":"x-1"}})";

TEST_F(CommandProtocol, AccessRulesAsATable) {
  struct Case {
    std::string command;
    std::string anonymous, seller, manager, administrator;
  };
  const std::vector<Case> cases{
      {"open_anyone", kRan, kRan, kRan, kRan},
      {"open_logged_in", kNotLoggedIn, kRan, kRan, kRan},
      {"open_administrator", kNotLoggedIn, kNotAuthorized, kNotAuthorized, kRan},
      {"open_admin_or_manager", kNotLoggedIn, kNotAuthorized, kRan, kRan},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command).json, kStarting) << c.command << ": before start-up";
  EXPECT_EQ(runs_, 0);
  station_.register_state();
  for (const auto& c : cases) {
    for (const auto& [who, roles, expected] :
         std::vector<std::tuple<std::string, std::optional<std::vector<RoleType>>, std::string>>{
             {"anonymous", std::nullopt, c.anonymous},
             {"seller", std::vector{RoleType::Seller, RoleType::Operator}, c.seller},
             {"manager", std::vector{RoleType::Manager}, c.manager},
             {"administrator", std::vector{RoleType::Seller, RoleType::Administrator}, c.administrator}}) {
      if (roles) {
        log_in_as(*roles);
      } else {
        station_.context().session().set(std::nullopt);
      }
      station::testing::LogCapture log;
      const int before = runs_;
      EXPECT_EQ(call(c.command).json, expected) << c.command << " as " << who;
      const bool ran = expected == kRan;
      EXPECT_EQ(runs_ - before, ran ? 1 : 0) << c.command << " as " << who;
      EXPECT_EQ(log.lines().size(), ran ? 1u : 0u) << c.command << " as " << who << ": a refused call writes no line";
    }
  }
}

TEST_F(CommandProtocol, RefusedArgumentsComeBeforeEverythingElse) {
  station::testing::LogCapture log;
  // Even before start-up, unreadable arguments reject the call with the reader's text.
  const auto refused = call("open_anyone", R"({"params":{}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("invalid args `params` for command `open_anyone`: missing field `id`")");
  station_.register_state();
  log_in_as({RoleType::Administrator});
  EXPECT_FALSE(call("audit_flat", R"({"count":3})").ok);
  EXPECT_EQ(call("audit_flat", R"({"name":"n","count":"x"})").json,
            R"("invalid args `count` for command `audit_flat`: invalid type: string \"x\", expected i64")");
  EXPECT_EQ(runs_, 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CommandProtocol, AuditLinesAndReplyForms) {
  station_.register_state();
  log_in_as({RoleType::Manager});
  station::testing::LogCapture log;
  struct Case {
    std::string command, args;
    bool ok;
    std::string reply, line;  // line: the audit line, or empty for none
  };
  const std::vector<Case> cases{
      {"open_logged_in", R"({"params":{"id":"a\"b"}})", true, R"({"error":null,"result":{"data":"a\"b"}})",
       R"(info [ACTION] open_logged_in | user: op [Manager] | data: IdDTO { id: "a\"b" })"},
      {"envelope_void", "{}", true, R"({"error":null,"result":{"data":null}})",
       "info [ACTION] envelope_void | user: op [Manager]"},
      {"audit_selection", R"({"params":{"id":"u-9","password":"secret-pw"}})", true,
       R"({"error":null,"result":{"data":null}})",
       R"(info [ACTION] audit_selection | user: op [Manager] | data: "u-9")"},
      {"audit_flat", R"({"name":"n","count":3})", true, R"({"error":null,"result":{"data":"n/3"}})",
       R"(info [ACTION] audit_flat | user: op [Manager] | data: ("n", Some(3)))"},
      {"audit_one_flat", R"({"item":{"id":"i-1"}})", true, R"({"error":null,"result":{"data":"i-1"}})",
       R"(info [ACTION] audit_one_flat | user: op [Manager] | data: IdDTO { id: "i-1" })"},
      {"own_form", "{}", true, "[1,2]", ""},
      {"own_failure", "{}", false, R"({"Validation":"bad"})", ""},
  };
  for (const auto& c : cases) {
    const auto before = log.lines().size();
    const auto reply = call(c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command;
    EXPECT_EQ(reply.json, c.reply) << c.command;
    const auto lines = log.lines();
    if (c.line.empty()) {
      EXPECT_EQ(lines.size(), before) << c.command;
    } else {
      ASSERT_EQ(lines.size(), before + 1) << c.command;
      EXPECT_EQ(lines.back(), c.line) << c.command;
    }
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;

  // The own form rejects a context failure with the error's JSON form.
  station_.context().session().set(std::nullopt);
  EXPECT_EQ(call("own_form").json, R"("NotLoggedIn")");
}

TEST(CommandRows, FlatKeysMustMatchTheArguments) {
  commands::Router router;
  const auto two_values = [](const Ctx&, std::string, std::string) { return types::Result<void>(); };
  using TwoTexts = Flat<std::string, std::string>;
  EXPECT_THROW(command<TwoTexts>(router, {.name = "two_keys", .keys = {"one"}}, two_values), std::logic_error);
  EXPECT_THROW(command<records::IdDTO>(router, {.name = "no_keys", .keys = {"id"}},
                                       [](const Ctx&, const records::IdDTO&) { return types::Result<void>(); }),
               std::logic_error);
  EXPECT_EQ(router.size(), 0u);
}

}  // namespace
}  // namespace dorvant::commands
