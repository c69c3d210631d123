#include "commands/ev/ev_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/csms_server.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/commands/ev/csms_command_test.hpp"
#include "usecases/ev/csms_connection.hpp"

namespace dorvant::commands {
namespace {

// The charging-service and EV commands on a test station.
class EvCommandStation : public testing::CsmsCommandTest {
 protected:
  EvCommandStation() { register_ev_commands(router_); }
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

TEST_F(EvCommandStation, ChargeCommandsRejectWithTheirText) {
  log_in_as({records::RoleType::Seller});
  const auto start =
      call("ev_start_charging",
           R"({"params":{"dispenser_id":"none","nozzle_id":"n","preset_type":"Energy","preset_value":1}})");
  EXPECT_FALSE(start.ok);
  EXPECT_TRUE(contains(start, "Dispenser not found")) << start.json;
  const auto stop = call("ev_stop_charging", R"({"params":{"dispenser_id":"none"}})");
  EXPECT_FALSE(stop.ok);
  EXPECT_TRUE(contains(stop, "Dispenser not found")) << stop.json;
}

}  // namespace
}  // namespace dorvant::commands
