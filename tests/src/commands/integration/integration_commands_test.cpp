// The integration commands on a test station against the fake receiver: who may call them, the
// settings round trip (the password sealed and never shown or logged), the connection check and
// the outbox list with a retry.

#include "commands/integration/integration_commands.hpp"

#include <gtest/gtest.h>

#include "fakes/integration_receiver.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/log_capture.hpp"

namespace dorvant::commands {
namespace {

using records::RoleType;

class IntegrationCommandsTest : public testing::CommandTest {
 protected:
  IntegrationCommandsTest() { register_integration_commands(router_); }

  std::string save_args(const std::string& password) {
    return R"({"params":{"enabled":true,"base_url":")" + receiver.base_url() + R"(/","username":" acc ","password":)" +
           password + R"(,"doc_types":["sale"],"start_date":"2025-03-01"}})";
  }

  fakes::IntegrationReceiver receiver;
};

TEST_F(IntegrationCommandsTest, EveryCommandNeedsAnAdministratorOrManager) {
  const std::pair<const char*, const char*> commands[] = {
      {"integration_get_settings", "{}"},
      {"integration_save_settings", R"({"params":{"enabled":false,"base_url":"","username":"","doc_types":[]}})"},
      {"integration_check_connection", R"({"params":{"base_url":"http://127.0.0.1:1","username":"a"}})"},
      {"integration_list_outbox", R"({"params":{"status":null,"page":1,"per_page":10}})"},
      {"integration_get_outbox_row", R"({"params":{"id":1}})"},
      {"integration_retry_row", R"({"params":{"id":1}})"},
      {"integration_retry_failed", "{}"},
      {"integration_resync", R"({"params":{"from":"2025-03-02","to":"2025-03-01"}})"},
      {"integration_reconcile", R"({"params":{"from":"2025-03-02","to":"2025-03-01"}})"},
  };
  for (const auto& [name, args] : commands) expect_role_guard(name, args, /*manager=*/true, /*seller=*/false);
}

TEST_F(IntegrationCommandsTest, SettingsKeepThePasswordSealedAndUnseen) {
  log_in_as({RoleType::Manager});
  station::testing::LogCapture log;
  const auto saved = call("integration_save_settings", save_args(R"("pw")"));
  ASSERT_EQ(outcome(saved), "ok") << saved.json;
  EXPECT_EQ(saved.json.find("\"pw\""), std::string::npos) << saved.json;
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("\"pw\""), std::string::npos) << line;
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("info [ACTION] integration_save_settings | user: op [Manager] | data: "))
      << log.lines()[0];

  const auto view = types::parse_json(testing::reply_answer(call("integration_get_settings")));
  ASSERT_TRUE(view);
  EXPECT_EQ(*view->find("base_url")->as_string(), receiver.base_url());
  EXPECT_EQ(*view->find("username")->as_string(), "acc");
  EXPECT_EQ(types::write_json(*view->find("has_password")), "true");
  EXPECT_EQ(view->find("password"), nullptr);

  // Stored sealed; opened only inside the core.
  const auto row = repositories::load_or_create_settings_row(*station_.store());
  ASSERT_TRUE(row);
  EXPECT_NE(row->password_enc, "pw");
  EXPECT_EQ(repositories::load_integration_settings(*station_.store())->password, "pw");
  // A save without a password keeps the stored one.
  ASSERT_EQ(outcome(call("integration_save_settings", save_args("null"))), "ok");
  EXPECT_EQ(repositories::load_integration_settings(*station_.store())->password, "pw");
}

// Before, a save with another address kept the stored password, and the sender logged in there
// with it.
TEST_F(IntegrationCommandsTest, AStoredPasswordStaysOnlyWithItsAddressAndUser) {
  log_in_as({RoleType::Manager});
  const auto save = [&](const std::string& base_url, const std::string& user, const std::string& password) {
    return outcome(call("integration_save_settings", R"({"params":{"enabled":true,"base_url":")" + base_url +
                                                         R"(","username":")" + user + R"(","password":)" + password +
                                                         R"(,"doc_types":["sale"],"start_date":"2025-03-01"}})"));
  };
  struct Case {
    const char* what;
    std::string base_url, user, password;
    std::string kept;
  };
  const Case cases[] = {
      {"the same address and user", receiver.base_url() + "/", " acc ", "null", "pw"},
      {"another address", "https://listener.example", "acc", "null", ""},
      {"another address, the password left empty", "https://listener.example", "acc", R"("")", ""},
      {"another user", receiver.base_url(), "someone", "null", ""},
      {"another address with the password typed again", "https://listener.example", "acc", R"("pw2")", "pw2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(save(receiver.base_url(), "acc", R"("pw")"), "ok");
    ASSERT_EQ(save(c.base_url, c.user, c.password), "ok");
    EXPECT_EQ(repositories::load_integration_settings(*station_.store())->password, c.kept);
  }
}

TEST_F(IntegrationCommandsTest, ConnectionCheckNamesTheStageAndCode) {
  log_in_as({RoleType::Administrator});
  ASSERT_EQ(outcome(call("integration_save_settings", save_args(R"("pw")"))), "ok");
  struct CheckCase {
    std::string base_url, password, stage, code;
  } cases[] = {
      {receiver.base_url(), "pw", "ok", ""},
      {receiver.base_url(), "wrong", "login", "invalid_credentials"},
      {"http://127.0.0.1:1", "pw", "ping", "network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + " " + c.base_url);
    const auto answer = types::parse_json(testing::reply_answer(call(
        "integration_check_connection",
        R"({"params":{"base_url":")" + c.base_url + R"(","username":"acc","password":")" + c.password + R"("}})")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer->find("stage")->as_string(), c.stage);
    const auto* code = answer->find("code");
    EXPECT_EQ(code != nullptr && code->as_string() ? *code->as_string() : "", c.code);
  }
  // The stored account's fresh token is kept for the sender.
  EXPECT_TRUE(repositories::load_integration_settings(*station_.store())->access_token);
}

// The settings show an address's password masked; the check of the address as shown is the check
// of the stored account: its address with the password and its stored password. Another address
// with the mask is another account.
TEST_F(IntegrationCommandsTest, TheCheckOfTheAddressAsShownUsesTheStoredAccount) {
  log_in_as({RoleType::Manager});
  const std::string typed = "http://gate:Gate-Pw-5@" + receiver.base_url().substr(std::string("http://").size());
  const auto save = R"({"params":{"enabled":false,"base_url":")" + typed +
                    R"(","username":"acc","password":"pw","doc_types":["sale"]}})";
  ASSERT_EQ(outcome(call("integration_save_settings", save)), "ok");
  const auto view = types::parse_json(testing::reply_answer(call("integration_get_settings")));
  ASSERT_TRUE(view);
  const std::string shown = *view->find("base_url")->as_string();
  EXPECT_EQ(shown, "http://gate:***@" + receiver.base_url().substr(std::string("http://").size()));
  struct ShownCheckCase {
    const char* what;
    std::string base_url, stage;
    bool token_kept;
  } cases[] = {
      {"the address as shown", shown, "ok", true},
      {"another address with the mask", "http://gate:***@localhost:1", "ping", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(repositories::store_access_token(*station_.store(), std::nullopt, std::nullopt));
    const auto answer = types::parse_json(testing::reply_answer(
        call("integration_check_connection", R"({"params":{"base_url":")" + c.base_url + R"(","username":"acc"}})")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer->find("stage")->as_string(), c.stage) << types::write_json(*answer);
    EXPECT_EQ(repositories::load_integration_settings(*station_.store())->access_token.has_value(), c.token_kept);
  }
  EXPECT_EQ(repositories::load_integration_settings(*station_.store())->base_url, typed);
}

TEST_F(IntegrationCommandsTest, OutboxListAndRetry) {
  log_in_as({RoleType::Manager});
  const auto now = station_.context().clock().now_utc();
  for (const char* id : {"price-1", "price-2"}) {
    types::Json payload = types::Json::object();
    payload.set("price", types::Json(id));
    ASSERT_TRUE(repositories::enqueue_integration_event(
        *station_.store(), id, repositories::IntegrationEventType::PriceChanged, payload, now));
  }
  ASSERT_TRUE(repositories::mark_outbox_rows_error(*station_.store(), {1}, "сеть: отказ", std::nullopt));
  const auto page = types::parse_json(
      testing::reply_answer(call("integration_list_outbox", R"({"params":{"status":null,"page":1,"per_page":1}})")));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->find("total")->as_u64(), 2u);
  ASSERT_EQ(page->find("rows")->as_array()->size(), 1u);
  EXPECT_EQ(*page->find("rows")->as_array()->at(0).find("document_id")->as_string(), "price-2");  // newest first

  EXPECT_EQ(testing::reply_answer(call("integration_retry_row", R"({"params":{"id":2}})")), "false");
  EXPECT_EQ(testing::reply_answer(call("integration_retry_row", R"({"params":{"id":1}})")), "true");
  EXPECT_EQ(testing::reply_answer(call("integration_retry_failed")), "0");
  EXPECT_EQ(testing::reply_answer(call("integration_get_outbox_row", R"({"params":{"id":99}})")),
            "error:record_not_found");
  const auto pending = types::parse_json(testing::reply_answer(
      call("integration_list_outbox", R"({"params":{"status":"pending","page":1,"per_page":10}})")));
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->find("total")->as_u64(), 2u);
}

}  // namespace
}  // namespace dorvant::commands
