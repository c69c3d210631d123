#include "commands/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/command.hpp"
#include "commands/command_args.hpp"
#include "app/core.hpp"
#include "app/inline_commands.hpp"
#include "commands/reply.hpp"
#include "shared/types/decimal.hpp"

namespace dorvant::commands::router_test {

struct CarDTO {
  std::optional<std::string> id;
  std::string name;
};
DORVANT_RECORD(CarDTO, id, name)

namespace {

using types::AppError;

// A small table standing in for the command modules: one command of each argument shape.
class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    commands::answer<CarDTO>(router_, {.name = "save_car", .form = ReplyForm::Envelope},
                             [this](Invocation&, const CarDTO& dto) {
                               ++runs_;
                               return types::Result<std::string>(dto.name);
                             });
    commands::answer(router_, {.name = "get_cars", .form = ReplyForm::Envelope},
                     [](Invocation&) { return types::Result<void>(); });
    commands::answer<commands::Flat<std::string, std::string, std::optional<std::int64_t>>>(
        router_, {.name = "csms_remote_start", .keys = {"chargePointId", "idTag", "connectorId"}},
        [](Invocation&, std::string cp, std::string tag, std::optional<std::int64_t> connector) {
          return types::Result<std::string>(cp + "/" + tag + "/" + (connector ? std::to_string(*connector) : "-"));
        });
    router_.add("fail_overflow", ReplyForm::Envelope, [](Invocation&) -> Reply {
      const types::Decimal big = *types::Decimal::from_parts(types::Decimal::coefficient_limit - 1, 0, false);
      return Reply{true, (big * big).to_string()};
    });
    router_.add("fail_runtime", ReplyForm::Envelope, [](Invocation&) -> Reply { throw std::runtime_error("boom"); });
    router_.add("fail_own_form", ReplyForm::Own, [](Invocation&) -> Reply { throw 42; });
    app::register_inline_commands(router_);
  }

  Reply call(std::string name, std::string args, bool bytes = false) {
    Invocation inv{std::move(name), std::move(args), bytes, "main", &app_};
    return dispatch_command(router_, inv);
  }

  Router router_;
  host::AppHandle app_;
  int runs_ = 0;
};

struct Case {
  std::string name;
  std::string args;
  bool ok;
  std::string json;
};

TEST_F(RouterTest, RepliesAndRefusals) {
  const std::vector<Case> cases = {
      {"save_car", R"({"params":{"name":"Bus","extra":1}})", true, R"({"error":null,"result":{"data":"Bus"}})"},
      {"save_car", "{}", false,
       R"("invalid args `params` for command `save_car`: command save_car missing required key params")"},
      {"save_car", R"({"params":{"id":null}})", false,
       R"("invalid args `params` for command `save_car`: missing field `name`")"},
      {"save_car", R"({"params":5})", false,
       R"("invalid args `params` for command `save_car`: invalid type: integer `5`, expected struct CarDTO")"},
      {"get_cars", R"({"anything":[1,2]})", true, R"({"error":null,"result":{"data":null}})"},
      {"get_cars", "not json", true, R"({"error":null,"result":{"data":null}})"},
      {"csms_remote_start", R"({"chargePointId":"cp1","idTag":"t","connectorId":2})", true, R"("cp1/t/2")"},
      {"csms_remote_start", R"({"chargePointId":"cp1","idTag":"t"})", true, R"("cp1/t/-")"},
      {"csms_remote_start", R"({"chargePointId":"cp1"})", false,
       R"("invalid args `idTag` for command `csms_remote_start`: command csms_remote_start missing required key idTag")"},
      {"csms_remote_start", "{}", false,
       R"("invalid args `chargePointId` for command `csms_remote_start`: command csms_remote_start missing required key chargePointId")"},
      {"csms_remote_start", R"({"chargePointId":1,"idTag":"t"})", false,
       R"("invalid args `chargePointId` for command `csms_remote_start`: invalid type: integer `1`, expected a string")"},
      {"fail_overflow", "{}", true, R"({"error":{"message":"validation_error.decimal_overflow"},"result":null})"},
      {"fail_runtime", "{}", true, R"({"error":{"message":"unknown_error"},"result":null})"},
      {"fail_own_form", "{}", false, R"("Unknown")"},
      {"get_version", "{}", true, R"("0.5.6")"},
      {"get_name", "[]", true, R"("dorvant")"},
      {"set_title", R"({"title":"Касса 1"})", false, R"("Failed to set title: window not found")"},
      {"set_title", "{}", false,
       R"("invalid args `title` for command `set_title`: command set_title missing required key title")"},
      {"set_title", R"({"title":7})", false,
       R"("invalid args `title` for command `set_title`: invalid type: integer `7`, expected a string")"},
      {"save", "{}", false, R"("Command save not found")"},
      {"Save_car", "{}", false, R"("Command Save_car not found")"},
      {" save_car", "{}", false, R"("Command  save_car not found")"},
      {"save_car\"", "{}", false, R"("Command save_car\" not found")"},
      {std::string(32, 'a'), "{}", false, "\"Command " + std::string(32, 'a') + " not found\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    const Reply r = call(c.name, c.args);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.json, c.json);
  }
}

TEST_F(RouterTest, RefusedArgumentsNeverRunTheHandler) {
  call("save_car", "{}");
  call("save_car", R"({"params":[]})");
  EXPECT_EQ(runs_, 0);
  call("save_car", R"({"params":["id-1","Van"]})");  // a record also reads from an array
  EXPECT_EQ(runs_, 1);
}

TEST_F(RouterTest, BytesPayloadIsRefusedNamingTheKey) {
  const Reply r = call("save_car", "", true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(
      r.json,
      R"("invalid args `params` for command `save_car`: command save_car expected a value for key params but the IPC call used a bytes payload")");
  EXPECT_TRUE(call("get_cars", "", true).ok);
}

TEST(RouterLookupTest, NamesOutsideTheLengthRangeAreNeverLookedUpAndNoNameTwice) {
  Router router;
  router.add("abcd", ReplyForm::Own, [](Invocation&) { return resolve_json("1"); });
  router.add("abcde", ReplyForm::Own, [](Invocation&) { return resolve_json("1"); });
  EXPECT_THROW(router.add("abcde", ReplyForm::Own, [](Invocation&) { return resolve_json("2"); }), std::logic_error);
  EXPECT_EQ(router.find("abcd"), nullptr);
  ASSERT_NE(router.find("abcde"), nullptr);
  Invocation inv{"abcde", "{}", false, "main", nullptr};
  EXPECT_EQ(Router::run(*router.find("abcde"), inv).json, "1") << "the first registration stays";
  EXPECT_EQ(router.find("abcdef"), nullptr);
}

// Every area registers into one table at start-up; a name registered twice stops the start.
TEST(RouterLookupTest, TheAreasRegisterEachNameOnceAndADuplicateFailsTheStart) {
  Router router;
  app::register_all_commands(router);
  for (const char* name : {"login", "logout", "is_login", "get_current_shift", "get_shift_close_blockers",
                           "get_dispensers", "get_version", "set_title", "create_user", "get_device_config"})
    EXPECT_NE(router.find(name), nullptr) << name;
  EXPECT_THROW(app::register_inline_commands(router), std::logic_error);
  try {
    Router again;
    app::register_all_commands(again);
    commands::command(again, {"logout", station::kAnyone},
                      [](const station::CommandContext&) { return types::Result<void>(); });
    ADD_FAILURE() << "a second logout was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "command registered twice: logout");
  }
}

TEST(EnvelopeTest, Shapes) {
  EXPECT_EQ(envelope(types::Result<std::uint64_t>(3)).json, R"({"error":null,"result":{"data":3}})");
  EXPECT_EQ(envelope(types::Result<std::vector<std::string>>(std::vector<std::string>{})).json,
            R"({"error":null,"result":{"data":[]}})");
  EXPECT_EQ(envelope(types::Result<void>()).json, R"({"error":null,"result":{"data":null}})");
  EXPECT_EQ(envelope(types::Result<int>(std::unexpected(AppError::NotLoggedIn()))).json,
            R"({"error":{"message":"not_logged_in"},"result":null})");
  EXPECT_EQ(envelope_error(AppError::Dispenser("say \"x\"")).json,
            R"({"error":{"message":"dispenser_error.say \"x\""},"result":null})");
  EXPECT_EQ(envelope_error(AppError::Database("")).json, R"({"error":{"message":"database_error."},"result":null})");
  EXPECT_TRUE(envelope_error(AppError::NotLoggedIn()).ok);
  EXPECT_EQ(reject_error(AppError::Validation("x")).json, R"({"Validation":"x"})");
  EXPECT_FALSE(reject_error(AppError::Validation("x")).ok);
}

}  // namespace
}  // namespace dorvant::commands::router_test
