#include "commands/ev/ev_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/csms_server.hpp"
#include "peers/csms/csms_client.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/commands/ev/csms_command_test.hpp"
#include "usecases/ev/csms_connection.hpp"

namespace dorvant::commands {
namespace {

// The charging-service and EV commands on a test station.
class EvCommandStation : public testing::CsmsCommandTest {
 protected:
  EvCommandStation() { register_ev_commands(router_); }

  int order_rows() {
    auto lease = station_.store()->acquire();
    SQLite::Statement count(lease->db(), "SELECT COUNT(*) FROM orders");
    return count.executeStep() ? count.getColumn(0).getInt() : -1;
  }
};

TEST_F(EvCommandStation, EveryCommandNeedsALoginAndTheConnectionOnesAManager) {
  const std::vector<testing::CsmsGuardRow> commands = {
      {"csms_get_status", "{}", false},
      {"csms_connect", "{}", true},
      {"csms_disconnect", "{}", true},
      {"csms_test_connection", R"({"csmsUrl":"http://127.0.0.1:1","apiKey":"k"})", true},
      {"csms_connect_with_jwt", R"({"csmsUrl":"http://127.0.0.1:1","jwtToken":"t"})", true},
      {"csms_login", R"({"csmsUrl":"http://127.0.0.1:1","username":"u","password":"p"})", true},
      {"csms_quick_setup", R"({"csmsUrl":"http://127.0.0.1:1","username":"u","password":"p"})", true},
      {"ev_start_charging",
       R"({"params":{"dispenser_id":"none","nozzle_id":"n","preset_type":"Energy","preset_value":1}})", false},
      {"ev_stop_charging", R"({"params":{"dispenser_id":"none"}})", false},
  };
  expect_guards(commands);
}

TEST_F(EvCommandStation, ConnectionCommandsAnswerTheStatusAndMaskTheKey) {
  fakes::CsmsServer csms;
  log_in_as({records::RoleType::Manager});

  const auto none = call("csms_get_status");
  ASSERT_TRUE(none.ok) << none.json;
  EXPECT_TRUE(contains(none, R"("connected":false)")) << none.json;

  station::testing::LogCapture audit;
  const auto tested =
      call("csms_test_connection", R"({"csmsUrl":")" + csms.base_url() + R"(/","apiKey":"key-very-secret"})");
  ASSERT_TRUE(tested.ok) << tested.json;
  EXPECT_TRUE(contains(tested, R"("connected":true)")) << tested.json;
  const auto charge_points = csms.requests_to("GET", "/api/v1/charge-points");
  ASSERT_EQ(charge_points.size(), 1U);
  EXPECT_EQ(charge_points[0].authorization, "key-very-secret");
  ASSERT_FALSE(audit.lines().empty());
  for (const auto& line : audit.lines()) {
    EXPECT_EQ(line.find("key-very-secret"), std::string::npos) << line;
    EXPECT_NE(line.find("***"), std::string::npos) << line;
  }

  const auto closed = call("csms_test_connection", R"({"csmsUrl":"http://127.0.0.1:1","apiKey":"k"})");
  ASSERT_TRUE(closed.ok) << closed.json;
  EXPECT_TRUE(contains(closed, R"("connected":false)")) << closed.json;

  const auto login = call("csms_login", R"({"csmsUrl":")" + csms.base_url() + R"(","username":"u","password":"p"})");
  EXPECT_FALSE(login.ok) << "the fake has no login: the call is rejected with the text";
  EXPECT_TRUE(login.json.starts_with("\"")) << login.json;
}

// The page sends the session's token under "jwtToken": the service is asked with it.
TEST_F(EvCommandStation, ConnectWithJwtUsesTheTokenThePageSends) {
  fakes::CsmsServer csms;
  log_in_as({records::RoleType::Manager});

  const auto connected =
      call("csms_connect_with_jwt", R"({"csmsUrl":")" + csms.base_url() + R"(","jwtToken":"jwt-of-the-page"})");
  ASSERT_TRUE(connected.ok) << connected.json;
  EXPECT_TRUE(contains(connected, R"("connected":true)")) << connected.json;
  const auto asked = csms.requests_to("GET", "/api/v1/charge-points");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().authorization, "Bearer jwt-of-the-page");
  call("csms_disconnect");
}

// The settings show the stored key, and the login kept from the service, as the mask. Before, a
// Manager sending the mask with an address of their own had the till send the key (or the token)
// there.
TEST_F(EvCommandStation, TheMaskStandsForAStoredKeyOrTokenOnlyAtTheAddressThatHasIt) {
  fakes::CsmsServer csms;
  fakes::CsmsServer listener;
  log_in_as({records::RoleType::Manager});
  auto config = repositories::load_device_config(*station_.store()).value();
  config.csms_url = csms.base_url();
  config.csms_api_key = "stored-KEY";
  ASSERT_TRUE(repositories::save_device_config(*station_.store(), config));
  ASSERT_TRUE(call("csms_connect_with_jwt", R"({"csmsUrl":")" + csms.base_url() + R"(","jwtToken":"kept-JWT"})").ok);

  struct Case {
    const char* command;
    const char* secret_member;
    bool at_the_stored_address;
    const char* authorization;  // what the stored address hears; the other one hears nothing
  };
  const Case cases[] = {
      {"csms_test_connection", "apiKey", true, "stored-KEY"},
      {"csms_test_connection", "apiKey", false, ""},
      {"csms_connect_with_jwt", "jwtToken", true, "Bearer kept-JWT"},
      {"csms_connect_with_jwt", "jwtToken", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.at_the_stored_address ? " at the stored address" : " elsewhere"));
    fakes::CsmsServer& target = c.at_the_stored_address ? csms : listener;
    const auto asked_before = target.requests_to("GET", "/api/v1/charge-points").size();
    const auto reply = call(c.command, std::string(R"({"csmsUrl":")") + target.base_url() + R"(/",")" +
                                           c.secret_member + R"(":"********"})");
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto asked = target.requests_to("GET", "/api/v1/charge-points");
    if (c.at_the_stored_address) {
      ASSERT_GT(asked.size(), asked_before);
      EXPECT_EQ(asked.back().authorization, c.authorization);
      EXPECT_TRUE(contains(reply, R"("connected":true)")) << reply.json;
    } else {
      EXPECT_TRUE(listener.requests_to("GET", "/api/v1/charge-points").empty())
          << "the secret left for another address";
      EXPECT_TRUE(contains(reply, R"("connected":false)")) << reply.json;
    }
  }
  call("csms_disconnect");
}

TEST_F(EvCommandStation, ChargeCommandsRejectWithTheirText) {
  log_in_as({records::RoleType::Seller});
  station_.context().current_shift().set(records::ShiftEntity{});
  const auto start =
      call("ev_start_charging",
           R"({"params":{"dispenser_id":"none","nozzle_id":"n","preset_type":"Energy","preset_value":1}})");
  EXPECT_FALSE(start.ok);
  EXPECT_TRUE(contains(start, "Dispenser not found")) << start.json;
  const auto stop = call("ev_stop_charging", R"({"params":{"dispenser_id":"none"}})");
  EXPECT_FALSE(stop.ok);
  EXPECT_TRUE(contains(stop, "Dispenser not found")) << stop.json;
}

// A charge is sold within a shift: without one the start is refused before the order is stored
// or the service asked.
TEST_F(EvCommandStation, AStartWithoutAnOpenShiftStoresAndSendsNothing) {
  fakes::CsmsServer csms;
  dorvant::testing::rows::product("p-ev").name("Electricity").price("1500").insert(*station_.store());
  records::NozzleEntity connector;
  connector.id = "n-ev";
  connector.csms_connector_id = 1;
  connector.tank = records::TankEntity{};
  connector.tank->product = records::ProductEntity{};
  connector.tank->product->id = "p-ev";
  connector.tank->product->name = "Electricity";
  connector.tank->product->sale_price = types::Decimal(1500);
  records::DispenserEntity charger;
  charger.id = "d-ev";
  charger.dispenser_type = records::DispenserType::EvCharger;
  charger.csms_charge_point_id = "CP-1";
  charger.nozzles = {connector};
  station_.context().dispensers().insert("d-ev", charger);
  usecases::csms_connection(station_.app())
      ->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(csms.base_url(), "key-1")),
              nullptr);
  log_in_as({records::RoleType::Seller});
  const std::string args =
      R"({"params":{"dispenser_id":"d-ev","nozzle_id":"n-ev","preset_type":"Energy","preset_value":"20"}})";

  const auto refused = call("ev_start_charging", args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Смена не открыта\"");
  EXPECT_EQ(order_rows(), 0);
  EXPECT_TRUE(station_.context().active_orders().copy().empty());
  EXPECT_TRUE(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").empty());

  station_.context().current_shift().set(records::ShiftEntity{});
  const auto started = call("ev_start_charging", args);
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(order_rows(), 1);
  EXPECT_EQ(csms.requests_to("POST", "/api/v1/charge-points/CP-1/remote-start").size(), 1U);
}

}  // namespace
}  // namespace dorvant::commands
