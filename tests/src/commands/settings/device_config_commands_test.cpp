#include "commands/settings/device_config_commands.hpp"

#include <gtest/gtest.h>

#include "commands/router.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/print_templates/print_templates.hpp"
#include "station/session.hpp"
#include "shared/keystore/keystore.hpp"
#include "src/station/log_capture.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/station/station_fixture.hpp"

namespace dorvant::commands {
namespace {

using records::DeviceConfigEntity;
using records::RoleType;

class IpcDeviceConfigTest : public testing::CommandTest {
 protected:
  IpcDeviceConfigTest() : CommandTest(/*with_state=*/false) { register_device_config_commands(router_); }

  DeviceConfigEntity stored() { return repositories::load_device_config(*station_.store()).value(); }
  std::string reply_member(const commands::Reply& r, std::string_view key) {
    auto v = types::parse_json(r.json);
    const auto* m = v ? v->find(key) : nullptr;
    return m ? types::write_json(*m) : "<none>";
  }
};

TEST_F(IpcDeviceConfigTest, ConfigurationCommandsRejectByStartupLoginAndRole) {
  const std::string full = types::write_json(repositories::default_device_config());
  struct Case {
    std::string name, args;
    bool seller_allowed;
  };
  const std::vector<Case> cases = {
      {"get_device_config", "{}", true},
      {"update_device_config", R"({"config":)" + full + "}", false},
      {"register_device", R"({"deviceName":"a","serverUrl":"b","companyName":"c"})", false},
      {"update_last_sync", "{}", true}};
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args).json, "\"AppStarting\"") << c.name;
  station_.register_state();
  const auto before = stored();
  for (const auto& c : cases) {
    station::testing::LogCapture log;
    station_.context().session().set(std::nullopt);
    const auto anonymous = call(c.name, c.args);
    EXPECT_FALSE(anonymous.ok);
    EXPECT_EQ(anonymous.json, "\"NotLoggedIn\"") << c.name;
    log_in_as({RoleType::Seller});
    const auto seller = call(c.name, c.args);
    if (!c.seller_allowed) {
      EXPECT_EQ(seller.json, "\"NotAuthorized\"") << c.name;
      EXPECT_TRUE(log.lines().empty()) << c.name;
    } else {
      EXPECT_TRUE(seller.ok) << c.name << seller.json;
      EXPECT_EQ(log.lines(), std::vector<std::string>{"info [ACTION] " + c.name + " | user: op [Seller]"});
    }
  }
  EXPECT_EQ(stored().device_name, before.device_name);
  EXPECT_FALSE(stored().is_registered);
}

TEST_F(IpcDeviceConfigTest, GetOnAnEmptyTableAnswersTheNewDefaultRecord) {
  station_.register_state();
  station_.exec("DELETE FROM device_config");
  log_in_as({RoleType::Seller});
  const auto reply = call("get_device_config");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto record = types::read_json_text<DeviceConfigEntity>(reply.json);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, "singleton");
  EXPECT_EQ(record->device_uuid, station_.text("SELECT device_uuid FROM device_config"));
  EXPECT_FALSE(record->device_token);
  EXPECT_EQ(record->income_backdate_max_days, 7);
}

TEST_F(IpcDeviceConfigTest, SecretsTravelMaskedAndAreSealedAtRest) {
  station_.register_state();
  log_in_as({RoleType::Manager});
  auto config = stored();
  config.csms_api_key = "csms-KEY-123";
  config.device_token = "dev-TOKEN-9";
  station::testing::LogCapture log;
  const auto reply = call("update_device_config", R"({"config":)" + types::write_json(config) + "}");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply_member(reply, "csms_api_key"), "\"********\"");
  EXPECT_EQ(reply_member(reply, "device_token"), "\"********\"");
  ASSERT_EQ(log.lines().size(), 1u);
  for (const auto& secret : {"csms-KEY-123", "dev-TOKEN-9"}) {
    EXPECT_EQ(reply.json.find(secret), std::string::npos);
    EXPECT_EQ(log.lines()[0].find(secret), std::string::npos);
  }
  const auto sealed = station_.text("SELECT csms_api_key FROM device_config");
  EXPECT_EQ(sealed.size(), 17 + 4 * ((12 + 16 + 2) / 3));
  EXPECT_EQ(keystore::keystore_decrypt(station_.key(), sealed), "csms-KEY-123");

  // The mask, null or no member: the stored secret stays.
  for (const auto& form : {std::string(R"("csms_api_key":"********")"), std::string(R"("csms_api_key":null)")}) {
    auto sent = types::to_json_value(stored());
    sent.set("csms_api_key", types::Json());
    auto text = types::write_json(sent);
    text.replace(text.find(R"("csms_api_key":null)"), std::string_view(R"("csms_api_key":null)").size(), form);
    ASSERT_TRUE(call("update_device_config", R"({"config":)" + text + "}").ok) << form;
    EXPECT_EQ(stored().csms_api_key, "csms-KEY-123") << form;
  }
  EXPECT_EQ(stored().device_token, "dev-TOKEN-9");
}

// Before, a server URL with a user and password in it was shown and logged in the clear.
TEST_F(IpcDeviceConfigTest, APasswordInAServerUrlTravelsMaskedAndTheStoredOneStays) {
  station_.register_state();
  log_in_as({RoleType::Administrator});
  auto config = stored();
  config.server_url = "https://sync:Url-Pass-7@central.example";
  config.base_url = "https://sync:Url-Pass-7@central.example/api/v1";
  station::testing::LogCapture log;
  const auto reply = call("update_device_config", R"({"config":)" + types::write_json(config) + "}");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply_member(reply, "server_url"), R"("https://sync:***@central.example")");
  EXPECT_EQ(reply_member(reply, "base_url"), R"("https://sync:***@central.example/api/v1")");
  const auto shown = call("get_device_config");
  EXPECT_EQ(shown.json.find("Url-Pass-7"), std::string::npos) << shown.json;
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Url-Pass-7"), std::string::npos) << line;
  EXPECT_EQ(stored().server_url, "https://sync:Url-Pass-7@central.example");
  // At rest the addresses are kept without their user information, which is sealed apart (before,
  // the row held them as typed).
  const auto at_rest = [&] {
    return station_.text(
        "SELECT server_url || ' ' || base_url || ' ' || (instr(server_url_credentials || base_url_credentials, "
        "'Pass') > 0) FROM device_config");
  };
  EXPECT_EQ(at_rest(), "https://central.example https://central.example/api/v1 0");

  // The record sent back as it was shown keeps the stored URLs; a new URL replaces them.
  ASSERT_TRUE(call("update_device_config", R"({"config":)" + shown.json + "}").ok);
  EXPECT_EQ(stored().server_url, "https://sync:Url-Pass-7@central.example");
  EXPECT_EQ(stored().base_url, "https://sync:Url-Pass-7@central.example/api/v1");
  config = stored();
  config.server_url = "https://sync:New-Pass-8@central.example";
  ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(config) + "}").ok);
  EXPECT_EQ(stored().server_url, "https://sync:New-Pass-8@central.example");
  EXPECT_EQ(at_rest(), "https://central.example https://central.example/api/v1 0");
  config.server_url = "https://central.example";
  ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(config) + "}").ok);
  EXPECT_EQ(station_.text("SELECT server_url_credentials FROM device_config"), "<null>");
  EXPECT_EQ(stored().server_url, "https://central.example");
}

// A Manager sees the stored secrets only as the mask. Before, sending the shown record back with
// a server address of their own kept the secrets, and the till sent them to that address.
TEST_F(IpcDeviceConfigTest, AStoredSecretStaysOnlyWithTheAddressItWasStoredFor) {
  station_.register_state();
  log_in_as({RoleType::Manager});
  const std::string token = "dev-TOKEN-9";
  const std::string key = "csms-KEY-123";
  struct Case {
    const char* what;
    std::optional<std::string> server_url;  // none: as shown
    std::optional<std::string> csms_url;
    std::optional<std::string> typed_token;  // none: the mask sent back
    std::optional<std::string> device_token;
    std::optional<std::string> csms_api_key;
  };
  const Case cases[] = {
      {"nothing moved", std::nullopt, std::nullopt, std::nullopt, token, key},
      {"the same addresses written with a trailing / and /api/v1", "https://central.example/",
       "https://csms.example/api/v1", std::nullopt, token, key},
      {"the central server moved", "https://listener.example", std::nullopt, std::nullopt, std::nullopt, key},
      {"the central server's user changed", "https://other@central.example", std::nullopt, std::nullopt, std::nullopt,
       key},
      {"the charging service moved", std::nullopt, "https://listener.example:8443", std::nullopt, token, std::nullopt},
      {"both moved", "https://listener.example", "https://listener.example", std::nullopt, std::nullopt, std::nullopt},
      {"moved with the token typed again", "https://central2.example", std::nullopt, "new-TOKEN", "new-TOKEN", key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto config = stored();
    config.server_url = "https://central.example";
    config.device_token = token;
    config.csms_url = "https://csms.example";
    config.csms_api_key = key;
    ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(config) + "}").ok);
    auto shown = types::read_json_text<DeviceConfigEntity>(call("get_device_config").json);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->device_token, std::string(records::kSecretMask));
    if (c.server_url) shown->server_url = c.server_url;
    if (c.csms_url) shown->csms_url = c.csms_url;
    if (c.typed_token) shown->device_token = c.typed_token;
    ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(*shown) + "}").ok);
    EXPECT_EQ(stored().device_token, c.device_token);
    EXPECT_EQ(stored().csms_api_key, c.csms_api_key);
  }

  // A registration with another server address leaves no token for it either.
  struct Registration {
    const char* server_url;
    std::optional<std::string> device_token;
  };
  for (const auto& r : {Registration{"https://central.example", token}, Registration{"https://listener.example", {}}}) {
    SCOPED_TRACE(r.server_url);
    auto config = stored();
    config.server_url = "https://central.example";
    config.device_token = token;
    ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(config) + "}").ok);
    ASSERT_TRUE(call("register_device",
                     std::string(R"({"deviceName":"Till","serverUrl":")") + r.server_url + R"(","companyName":"c"})")
                    .ok);
    EXPECT_EQ(stored().device_token, r.device_token);
  }
}

TEST_F(IpcDeviceConfigTest, UpdateSavesTheRecordAsSentAndRefusesAnotherKey) {
  station_.register_state();
  log_in_as({RoleType::Administrator});
  station_.exec("UPDATE device_config SET is_registered = 1");
  auto config = stored();
  config.is_registered = false;
  config.station_name = "Station 7";
  ASSERT_TRUE(call("update_device_config", R"({"config":)" + types::write_json(config) + "}").ok);
  EXPECT_FALSE(stored().is_registered);
  EXPECT_EQ(stored().station_name, "Station 7");

  config.id = "other";
  const auto refused = call("update_device_config", R"({"config":)" + types::write_json(config) + "}");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.json.starts_with(R"({"Database":)")) << refused.json;

  const auto unreadable = call("update_device_config", R"({"config":{"id":"singleton"}})");
  EXPECT_FALSE(unreadable.ok);
  EXPECT_NE(unreadable.json.find("update_device_config"), std::string::npos) << unreadable.json;
}

TEST_F(IpcDeviceConfigTest, RegisterDeviceSetsFourFieldsAndNothingElse) {
  station_.register_state();
  log_in_as({RoleType::Manager});
  auto before = stored();
  station::testing::LogCapture log;
  const auto reply = call("register_device", R"({"deviceName":"Till 2","serverUrl":"https://s","companyName":""})");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto after = stored();
  EXPECT_EQ(after.device_name, "Till 2");
  EXPECT_EQ(after.server_url, "https://s");
  EXPECT_EQ(after.company_name, "");
  EXPECT_TRUE(after.is_registered);
  before.device_name = after.device_name;
  before.server_url = after.server_url;
  before.company_name = after.company_name;
  before.is_registered = true;
  EXPECT_EQ(after, before);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "info [ACTION] register_device | user: op [Manager] | data: (\"Till 2\", \"https://s\", \"\")"});

  const auto missing = call("register_device", R"({"deviceName":"x","serverUrl":"y"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("companyName"), std::string::npos) << missing.json;
}

TEST_F(IpcDeviceConfigTest, UpdateLastSyncStampsTheClockTime) {
  station_.register_state();
  log_in_as({RoleType::Seller});
  ASSERT_TRUE(call("update_last_sync").ok);
  station_.clock().advance(std::chrono::milliseconds(1123));
  ASSERT_TRUE(call("update_last_sync").ok);
  EXPECT_EQ(stored().last_sync_at, "2026-05-28T20:26:41.123+00:00");
}

TEST_F(IpcDeviceConfigTest, TemplatesNeedNoContextAndKeepTheirBuiltInTexts) {
  const auto label = call("get_default_label_template");
  ASSERT_TRUE(label.ok);
  EXPECT_EQ(types::read_json_text<std::string>(label.json).value(), "{{product_name}}\r\n\r\n");
  const auto receipts = types::read_json_text<std::vector<std::string>>(call("get_default_receipt_templates").json);
  ASSERT_TRUE(receipts);
  ASSERT_EQ(receipts->size(), 2u);
  EXPECT_EQ((*receipts)[0].size(), 886u);
  EXPECT_EQ((*receipts)[1].size(), 851u);
  EXPECT_TRUE((*receipts)[0].starts_with("\r\n   {{company_name}}\r\n============================\r\n"));
  EXPECT_NE((*receipts)[0].find("\r\nСумма:           {{subtotal}}\r\n"), std::string::npos);
  EXPECT_NE((*receipts)[1].find("\r\nИТОГО:                         {{total}}\r\n"), std::string::npos);
  EXPECT_TRUE((*receipts)[1].ends_with("{{footer_message}}\r\n\r\n"));
}

}  // namespace
}  // namespace dorvant::commands
