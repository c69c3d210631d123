/*
 * Runs the charge-point commands as a caller would: a JSON call goes through the router, the
 * stored client sends HTTP to a fake service, and the test compares the reply text and the
 * recorded request. The fixture ties these ends together, holding the fake service next to the
 * test station whose database and in-memory dispensers some commands read or change. A test that
 * needs the service calls connect(), logs in with a role and sets the fake's answer before it
 * makes the call. Login, client and arguments can each refuse a call, so a test about one of them
 * sets up the others to pass. Most checks compare whole strings, so key order, explicit nulls and
 * number formatting are part of what is tested.
 */
#include "commands/ev/csms_station_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fakes/csms_server.hpp"
#include "peers/csms/csms_client.hpp"
#include "src/commands/command_fixture.hpp"
#include "src/commands/ev/csms_command_test.hpp"
#include "station/dispenser_ops.hpp"
#include "usecases/ev/csms_connection.hpp"

namespace dorvant::commands {
namespace {

// The inner quotes belong to the value: a rejection's text arrives as a JSON string, and the tests
// compare it raw, without parsing.
constexpr const char* kNotConnected = "\"CSMS клиент не подключён. Проверьте настройки.\"";
// Serves both as the data the fake returns and as the answer expected from the command. A dropped
// null, a renamed key or a changed key order on the way through therefore fails the comparison.
constexpr const char* kStationPointJson =
    R"({"id":"CP-1","identity":"CP-1","ocpp_version":"1.6","vendor":"V","model":null,"serial_number":null,)"
    R"("firmware_version":null,"status":"Available","is_online":true,"connectors":[],"registered_at":null,)"
    R"("last_heartbeat":null})";

// The charge-point commands on a test station, with the fake service connected on demand.
class CsmsStationCommands : public testing::CsmsCommandTest {
 protected:
  // Registers the commands but stores no client, so a test that skips connect() sees the station
  // in its unconnected state.
  CsmsStationCommands() { register_csms_station_commands(router_); }
  // Points a new client at the fake's base URL. The key "key-1" is the value the request checks
  // later expect in the authorization field.
  void connect() {
    usecases::csms_connection(station_.app())
        ->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(csms_.base_url(), "key-1")),
                nullptr);
  }
  // A dispenser row linked to the charge point, with one nozzle on connector 1.
  void add_linked_dispenser(const std::string& id, const std::string& charge_point, bool deleted) {
    namespace rows = dorvant::testing::rows;
    // Version 3 and the device "other-till" are the starting point for the deletion test, which
    // looks for exactly one version step and an unchanged device.
    auto dispenser = rows::dispenser(id).name("EV " + id).type("EvCharger").charge_point(charge_point);
    dispenser.device("other-till").version(3);
    // A deletion mark leaves the row in the table with its charge-point link, which lets a test
    // check that unlinking reaches such rows too.
    if (deleted) dispenser.deleted("2026-01-02T00:00:00+00:00");
    dispenser.insert(*station_.store());
    // The nozzle goes in after the dispenser it refers to. Its id is derived from the dispenser's,
    // so "d-live" gets "n-d-live".
    rows::nozzle("n-" + id, id).connector(1).device("singleton").insert(*station_.store());
  }

  // GoogleTest builds a new fixture for each test, so the request log starts empty and no answer
  // set in one test carries over to another.
  fakes::CsmsServer csms_;
};

// The last field of a row says whether a manager is required. It doesn't simply follow read versus
// write: reading the configuration is marked true, while clearing the cache, changing
// availability, triggering a message and unlocking a connector are marked false. A newly
// registered command needs its own row here, since the table is written by hand.
TEST_F(CsmsStationCommands, EveryCommandNeedsALoginAndTheConfiguringOnesAManager) {
  const std::vector<testing::CsmsGuardRow> rows = {
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":1})", true},
      {"csms_get_charge_point", R"({"chargePointId":"CP"})", false},
      {"csms_get_charge_points", "{}", false},
      {"csms_delete_charge_point", R"({"chargePointId":"CP"})", true},
      {"csms_get_linked_dispensers", R"({"chargePointId":"CP"})", false},
      {"csms_get_ev_shift_data", "{}", false},
      {"csms_update_connector_pricing", R"({"chargePointId":"CP","connectorId":1,"pricePerKwh":1,"currency":"UZS"})",
       true},
      {"csms_clear_cache", R"({"chargePointId":"CP"})", false},
      {"csms_change_availability", R"({"chargePointId":"CP","connectorId":1,"availabilityType":"Operative"})", false},
      {"csms_trigger_message", R"({"chargePointId":"CP","message":"Heartbeat"})", false},
      {"csms_unlock_connector", R"({"chargePointId":"CP","connectorId":1})", false},
      {"csms_reset_charge_point", R"({"chargePointId":"CP","resetType":"Soft"})", true},
      {"csms_get_configuration", R"({"chargePointId":"CP"})", true},
      {"csms_change_configuration", R"({"chargePointId":"CP","key":"K","value":"v"})", true},
      {"csms_reset_ev_shifts", "{}", true},
  };
  // With a client in place, a refusal can't come from the missing connection and be mistaken for
  // the role check.
  connect();
  expect_guards(rows);
}

// Covers the commands of the guard table except csms_get_linked_dispensers, which answers from the
// till's own dispenser rows, as the deletion test shows.
TEST_F(CsmsStationCommands, WithoutAClientEveryServiceCommandRejectsAndSendsNothing) {
  // A manager passes the role check of each command listed, so the missing client is the only
  // reason left for the rejection.
  log_in_as({records::RoleType::Manager});
  const std::vector<std::pair<const char*, const char*>> calls = {
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":1})"},
      {"csms_get_charge_point", R"({"chargePointId":"CP"})"},
      {"csms_get_charge_points", "{}"},
      {"csms_delete_charge_point", R"({"chargePointId":"CP"})"},
      {"csms_get_ev_shift_data", "{}"},
      {"csms_update_connector_pricing", R"({"chargePointId":"CP","connectorId":1,"pricePerKwh":1,"currency":"UZS"})"},
      {"csms_clear_cache", R"({"chargePointId":"CP"})"},
      {"csms_change_availability", R"({"chargePointId":"CP","connectorId":1,"availabilityType":"Operative"})"},
      {"csms_trigger_message", R"({"chargePointId":"CP","message":"Heartbeat"})"},
      {"csms_unlock_connector", R"({"chargePointId":"CP","connectorId":1})"},
      {"csms_reset_charge_point", R"({"chargePointId":"CP","resetType":"Soft"})"},
      {"csms_get_configuration", R"({"chargePointId":"CP"})"},
      {"csms_change_configuration", R"({"chargePointId":"CP","key":"K","value":"v"})"},
      {"csms_reset_ev_shifts", "{}"},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    const auto reply = call(name, args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, kNotConnected);
  }
  EXPECT_TRUE(csms_.requests().empty());
}

// One call against the fake service: what the service answers, what the call answers, and the
// request it must have sent.
struct StationCallCase {
  // Also labels the case in the failure trace, together with the arguments, because several cases
  // share one command.
  const char* name;
  std::string args;
  const char* method;
  const char* route;  // the fake's route ("*" one segment)
  // The HTTP status alone doesn't decide the outcome: several cases answer 200 and still expect a
  // rejection, because the envelope carries no data.
  int status;
  std::string service_body;
  // Expected value of reply.ok. It can be true although the envelope says "success":false, as when
  // a charge point is created and its data comes back anyway.
  bool resolves;
  // An empty string marks the case whose parse error has a variable ending; the loop then checks
  // only the fixed start of the text.
  std::string answer;       // the call's JSON (a rejection's text quoted)
  // Holds the encoded form, so the id "a/b c?#" must appear as "a%2Fb%20c%3F%23" and stay one path
  // segment. In the query a space becomes "+" instead.
  std::string sent_target;  // path and query the service received
  // Empty means the request must carry no body at all, as opposed to an empty JSON object.
  std::string sent_body;
};

// The cases run one after another against a single fake and a single login. Each sets its answer,
// makes one call and then checks both directions: what the caller got and what the service
// received.
TEST_F(CsmsStationCommands, EachCommandAnswersInItsShapeAndRejectsWithItsText) {
  // Leaves "message" out on purpose; the matching answer below must show it as null.
  const std::string command_ok = R"({"success":true,"data":{"status":"Accepted"}})";
  const std::string command_answer = R"({"status":"Accepted","message":null})";
  // Null data with an error text tells apart the commands that pass on "busy" from those that
  // replace it with their own fixed text.
  const std::string no_data = R"({"success":false,"data":null,"error":"busy"})";
  // Has neither data nor an error, so a command that prefers the service's text has to fall back
  // to its fixed one.
  const std::string bare = R"({"success":false})";
  const std::string cp = "/api/v1/charge-points/";
  // Pairs of cases differ in one detail to pin a rule. For csms_trigger_message, a null
  // connectorId leaves connector_id out of the body, while 0 is sent as 0. For
  // csms_get_configuration, an empty key list adds no query, while "a b","x&y","a b","" becomes
  // four keys parameters, with the duplicate and the empty key kept in order. For
  // csms_get_charge_point, a 200 without data gives the fixed text, but a 404 passes on the
  // service's error.
  const std::vector<StationCallCase> cases = {
      // Charge points: the creation body keeps its order and writes absent texts as null.
      {"csms_create_charge_point", R"({"id":"CP-1","vendor":"V","numConnectors":2})", "POST", "/api/v1/charge-points",
       200, std::string(R"({"success":false,"data":)") + kStationPointJson + R"(,"error":"dropped"})", true,
       kStationPointJson, "/api/v1/charge-points",
       R"({"id":"CP-1","vendor":"V","model":null,"serial_number":null,"num_connectors":2})"},
      {"csms_create_charge_point", R"({"id":"CP-1","numConnectors":0})", "POST", "/api/v1/charge-points", 200, no_data,
       false, "\"busy\"", "/api/v1/charge-points",
       R"({"id":"CP-1","vendor":null,"model":null,"serial_number":null,"num_connectors":0})"},
      {"csms_create_charge_point", R"({"id":"CP-1","numConnectors":0})", "POST", "/api/v1/charge-points", 200, bare,
       false, "\"Не удалось создать зарядную станцию\"", "/api/v1/charge-points",
       R"({"id":"CP-1","vendor":null,"model":null,"serial_number":null,"num_connectors":0})"},
      {"csms_get_charge_point", R"({"chargePointId":"a/b c?#"})", "GET", "/api/v1/charge-points/*", 200,
       std::string(R"({"success":true,"data":)") + kStationPointJson + "}", true, kStationPointJson,
       cp + "a%2Fb%20c%3F%23", ""},
      {"csms_get_charge_point", R"({"chargePointId":"CP-1"})", "GET", "/api/v1/charge-points/*", 200, no_data, false,
       "\"Зарядная станция не найдена\"", cp + "CP-1", ""},
      {"csms_get_charge_point", R"({"chargePointId":"CP-1"})", "GET", "/api/v1/charge-points/*", 404,
       R"({"error":"no such point"})", false, "\"no such point\"", cp + "CP-1", ""},
      {"csms_get_charge_points", "{}", "GET", "/api/v1/charge-points", 200, R"({"success":true,"data":[]})", true, "[]",
       "/api/v1/charge-points", ""},
      {"csms_get_charge_points", "{}", "GET", "/api/v1/charge-points", 200, no_data, false,
       "\"Не удалось получить список зарядных станций\"", "/api/v1/charge-points", ""},
      {"csms_delete_charge_point", R"({"chargePointId":"CP-9"})", "DELETE", "/api/v1/charge-points/*", 204, "", true,
       "\"ok\"", cp + "CP-9", ""},
      {"csms_delete_charge_point", R"({"chargePointId":"CP-9"})", "DELETE", "/api/v1/charge-points/*", 500,
       "<html>oops</html>", false, "\"HTTP 500 Internal Server Error\"", cp + "CP-9", ""},
      // Prices: any envelope that reads is done.
      {"csms_update_connector_pricing", R"({"chargePointId":"CP-1","connectorId":2,"pricePerKwh":-5,"currency":"UZS"})",
       "PUT", "/api/v1/charge-points/*/connectors/*/pricing", 200, no_data, true, "\"ok\"",
       cp + "CP-1/connectors/2/pricing", R"({"price_per_kwh":-5,"currency":"UZS"})"},
      {"csms_update_connector_pricing",
       R"({"chargePointId":"CP-1","connectorId":2,"pricePerKwh":1500,"currency":"UZS"})", "PUT",
       "/api/v1/charge-points/*/connectors/*/pricing", 403, "", false, "\"Authentication failed — check API key\"",
       cp + "CP-1/connectors/2/pricing", R"({"price_per_kwh":1500,"currency":"UZS"})"},
      // Station operations: members in name order; without data the service's text, else the fixed one.
      {"csms_clear_cache", R"({"chargePointId":"CP-1"})", "POST", "/api/v1/charge-points/*/clear-cache", 200,
       command_ok, true, command_answer, cp + "CP-1/clear-cache", ""},
      {"csms_change_availability", R"({"chargePointId":"CP-1","connectorId":1,"availabilityType":""})", "POST",
       "/api/v1/charge-points/*/change-availability", 200, bare, false, "\"Не удалось изменить доступность\"",
       cp + "CP-1/change-availability", R"({"connector_id":1,"type":""})"},
      {"csms_trigger_message", R"({"chargePointId":"CP-1","message":"Heartbeat","connectorId":null})", "POST",
       "/api/v1/charge-points/*/trigger-message", 200, command_ok, true, command_answer, cp + "CP-1/trigger-message",
       R"({"message":"Heartbeat"})"},
      {"csms_trigger_message", R"({"chargePointId":"CP-1","message":"Heartbeat","connectorId":0})", "POST",
       "/api/v1/charge-points/*/trigger-message", 200, no_data, false, "\"busy\"", cp + "CP-1/trigger-message",
       R"({"connector_id":0,"message":"Heartbeat"})"},
      {"csms_unlock_connector", R"({"chargePointId":"CP-1","connectorId":3})", "POST",
       "/api/v1/charge-points/*/unlock-connector", 200, bare, false, "\"Не удалось разблокировать разъём\"",
       cp + "CP-1/unlock-connector", R"({"connector_id":3})"},
      {"csms_reset_charge_point", R"({"chargePointId":"CP-1","resetType":"Hard"})", "POST",
       "/api/v1/charge-points/*/reset", 200, R"({"success":false,"data":{"status":"Rejected","message":"m"}})", true,
       R"({"status":"Rejected","message":"m"})", cp + "CP-1/reset", R"({"type":"Hard"})"},
      {"csms_reset_charge_point", R"({"chargePointId":"CP-1","resetType":"Hard"})", "POST",
       "/api/v1/charge-points/*/reset", 200, bare, false, "\"Не удалось сбросить станцию\"", cp + "CP-1/reset",
       R"({"type":"Hard"})"},
      // Configuration: the read always has its own text, the change the service's first.
      {"csms_get_configuration", R"({"chargePointId":"CP-1","keys":["a b","x&y","a b",""]})", "GET",
       "/api/v1/charge-points/*/configuration", 200,
       R"({"success":true,"data":{"configuration":[{"key":"a b","readonly":true}],"unknown_keys":["x&y"]}})", true,
       R"({"configuration":[{"key":"a b","readonly":true,"value":null}],"unknown_keys":["x&y"]})",
       cp + "CP-1/configuration?keys=a+b&keys=x%26y&keys=a+b&keys=", ""},
      {"csms_get_configuration", R"({"chargePointId":"CP-1","keys":[]})", "GET",
       "/api/v1/charge-points/*/configuration", 200, no_data, false, "\"Не удалось получить конфигурацию станции\"",
       cp + "CP-1/configuration", ""},
      {"csms_change_configuration", R"({"chargePointId":"CP-1","key":"HeartbeatInterval","value":""})", "PUT",
       "/api/v1/charge-points/*/configuration", 200, no_data, false, "\"busy\"", cp + "CP-1/configuration",
       R"({"key":"HeartbeatInterval","value":""})"},
      {"csms_change_configuration", R"({"chargePointId":"CP-1","key":"HeartbeatInterval","value":"60"})", "PUT",
       "/api/v1/charge-points/*/configuration", 200, bare, false, "\"Не удалось изменить конфигурацию\"",
       cp + "CP-1/configuration", R"({"key":"HeartbeatInterval","value":"60"})"},
      // The shift reset: any envelope that reads is done; a failure carries its prefix.
      {"csms_reset_ev_shifts", "{}", "POST", "/api/v1/charge-points/reset-all-shifts", 200, no_data, true, "\"ok\"",
       "/api/v1/charge-points/reset-all-shifts", ""},
      {"csms_reset_ev_shifts", "{}", "POST", "/api/v1/charge-points/reset-all-shifts", 200,
       R"({"success":true,"data":{"n":1}})", false, "", "/api/v1/charge-points/reset-all-shifts", ""},
      {"csms_reset_ev_shifts", "{}", "POST", "/api/v1/charge-points/reset-all-shifts", 500, R"({"error":"db down"})",
       false, "\"Failed to reset EV shifts: db down\"", "/api/v1/charge-points/reset-all-shifts", ""},
  };
  connect();
  // The table includes commands reserved for managers, so one manager login serves all cases.
  log_in_as({records::RoleType::Manager});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    // Routes recur with different answers, so the answer must be set anew before each call.
    csms_.answer(c.method, c.route, c.status, c.service_body);
    // The log keeps growing across cases, so the check below compares against the count taken
    // before this call.
    const auto before = csms_.requests().size();
    const auto reply = call(c.name, c.args);
    EXPECT_EQ(reply.ok, c.resolves) << reply.json;
    // Only the start is fixed here: the prefix of the shift reset followed by that of the parse
    // failure. The opening quote is included because the reply is a JSON string.
    if (c.answer.empty()) {
      EXPECT_TRUE(reply.json.starts_with("\"Failed to reset EV shifts: Failed to parse response: ")) << reply.json;
    } else {
      EXPECT_EQ(reply.json, c.answer);
    }
    const auto sent = csms_.requests();
    // Exactly one request per call, also after a 403 or a 500, so a retry would fail here. It is
    // an ASSERT because the checks below read the last request, which would be the wrong one if
    // nothing had been sent.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().method, c.method);
    EXPECT_EQ(sent.back().target, c.sent_target);
    EXPECT_EQ(sent.back().body, c.sent_body);
    // The key travels as it is, without a scheme word in front of it.
    EXPECT_EQ(sent.back().authorization, "key-1");
  }
}

// The values sit at the edges of the accepted types: 4294967296 is 2^32, one more than an unsigned
// 32-bit integer can hold, and 15.5 is a fraction where a whole price is expected. Numbers in
// quotes, a null price and a missing id are refused as well. A negative price isn't in this list,
// since the table above expects -5 to be sent on.
TEST_F(CsmsStationCommands, UnreadableArgumentsSendNothing) {
  // Client and manager login are both in place, so the arguments are the only thing left to
  // refuse, and an empty request log shows they were read before anything was sent.
  connect();
  log_in_as({records::RoleType::Manager});
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":-1})"},
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":2.5})"},
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":4294967296})"},
      {"csms_create_charge_point", R"({"id":"CP","numConnectors":"2"})"},
      {"csms_create_charge_point", R"({"numConnectors":2})"},
      {"csms_update_connector_pricing", R"({"chargePointId":"CP","connectorId":1,"pricePerKwh":15.5,"currency":"U"})"},
      {"csms_update_connector_pricing", R"({"chargePointId":"CP","connectorId":-1,"pricePerKwh":1,"currency":"U"})"},
      {"csms_update_connector_pricing", R"({"chargePointId":"CP","connectorId":1,"pricePerKwh":null,"currency":"U"})"},
      {"csms_unlock_connector", R"({"chargePointId":"CP","connectorId":"1"})"},
      {"csms_get_configuration", R"({"chargePointId":"CP","keys":"a"})"},
      {"csms_change_configuration", R"({"chargePointId":"CP","key":"K","value":60})"},
  };
  for (const auto& [name, args] : refused) {
    SCOPED_TRACE(std::string(name) + " " + args);
    const auto reply = call(name, args);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(contains(reply, "invalid args")) << reply.json;
  }
  EXPECT_TRUE(csms_.requests().empty());
}

TEST_F(CsmsStationCommands, AConfigurationValueNeverReachesTheAuditLine) {
  connect();
  log_in_as({records::RoleType::Manager});
  csms_.answer("PUT", "/api/v1/charge-points/*/configuration", 200, R"({"success":true,"data":{"status":"Accepted"}})");
  // Starts capturing after the login, right before the call, because the loop below requires the
  // key name in each captured line and a login line wouldn't have it.
  station::testing::LogCapture audit;
  ASSERT_TRUE(
      call("csms_change_configuration", R"({"chargePointId":"CP-1","key":"AuthKey","value":"s3cret-value"})").ok);
  // Without this check the loop would pass on an empty capture and prove nothing.
  ASSERT_FALSE(audit.lines().empty());
  for (const auto& line : audit.lines()) {
    EXPECT_EQ(line.find("s3cret-value"), std::string::npos) << line;
    // The key itself must stay in the line, so leaving out the whole argument object to hide the
    // value would fail too.
    EXPECT_NE(line.find("AuthKey"), std::string::npos) << line;
  }
}

TEST_F(CsmsStationCommands, DeletingAChargePointUnlinksItsDispensersAndQueuesThem) {
  // Three rows separate the conditions: linked and live, linked but marked deleted, and linked to
  // a different charge point.
  add_linked_dispenser("d-live", "CP-1", false);
  add_linked_dispenser("d-gone", "CP-1", true);
  add_linked_dispenser("d-other", "CP-2", false);
  connect();
  log_in_as({records::RoleType::Manager});

  const auto linked = call("csms_get_linked_dispensers", R"({"chargePointId":"CP-1"})");
  ASSERT_TRUE(linked.ok) << linked.json;
  // The deleted dispenser is linked as well but isn't listed, although the deletion further down
  // does unlink it.
  EXPECT_EQ(linked.json, R"([{"id":"d-live","name":"EV d-live"}])");
  // An unknown charge point gives an empty list, not an error.
  EXPECT_EQ(call("csms_get_linked_dispensers", R"({"chargePointId":"none"})").json, "[]");

  // The service refuses: nothing changes on the till.
  csms_.answer("DELETE", "/api/v1/charge-points/*", 404, R"({"error":"Charge point not found"})");
  const auto refused = call("csms_delete_charge_point", R"({"chargePointId":"CP-1"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Charge point not found\"");
  // Both linked rows are counted, the deleted one included, so the local unlinking has to wait for
  // the service's consent.
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM dispensers WHERE csms_charge_point_id = 'CP-1'"), "2");

  // Replaces the 404 on the same route, so the second attempt with the same arguments goes
  // through.
  csms_.answer("DELETE", "/api/v1/charge-points/*", 204, "");
  const auto deleted = call("csms_delete_charge_point", R"({"chargePointId":"CP-1"})");
  ASSERT_TRUE(deleted.ok) << deleted.json;
  EXPECT_EQ(deleted.json, "\"ok\"");
  EXPECT_EQ(station_.text("SELECT COUNT(*) FROM dispensers WHERE csms_charge_point_id = 'CP-1'"), "0");
  // The row marked deleted gets the same treatment as the live one: version 3 becomes 4, and one
  // queue entry is written for it.
  for (const char* id : {"d-live", "d-gone"}) {
    SCOPED_TRACE(id);
    const std::string where = std::string(" WHERE id = '") + id + "'";
    EXPECT_EQ(station_.text("SELECT version FROM dispensers" + where), "4");
    // Unlinking raises the version but leaves the device that was recorded on the row.
    EXPECT_EQ(station_.text("SELECT device_id FROM dispensers" + where), "other-till");
    EXPECT_EQ(station_.text("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'dispensers' AND entity_id = '" +
                            std::string(id) + "'"),
              "1");
  }
  // One distinct value for two rows means they were stamped with the same time, not each with its
  // own.
  EXPECT_EQ(station_.text("SELECT COUNT(DISTINCT updated_at) FROM dispensers WHERE id IN ('d-live','d-gone')"), "1");
  // The dispenser of the other charge point keeps its link, which shows the update is limited to
  // the deleted point.
  EXPECT_EQ(station_.text("SELECT csms_charge_point_id FROM dispensers WHERE id = 'd-other'"), "CP-2");
  // Only the dispenser's link is cleared; the nozzle keeps its connector number.
  EXPECT_EQ(station_.text("SELECT csms_connector_id FROM nozzles WHERE id = 'n-d-live'"), "1");
  // The dispensers in memory follow the database.
  bool refreshed = false;
  // The flag starts false and changes only when "d-live" is found without a link, so a dispenser
  // missing from the list fails the check as well.
  for (const auto& d : station::list_dispensers(station_.context()))
    if (d.id == "d-live") refreshed = !d.csms_charge_point_id.has_value();
  EXPECT_TRUE(refreshed);

  // The same deletion again finds nothing left to unlink.
  ASSERT_TRUE(call("csms_delete_charge_point", R"({"chargePointId":"CP-1"})").ok);
  // A repeated update of the already unlinked row would have made this 5.
  EXPECT_EQ(station_.text("SELECT version FROM dispensers WHERE id = 'd-live'"), "4");
}

// One row is expected per nozzle that has a connector number, on an EV charger whose charge point
// could be read. The dispensers are chosen so that each reason for leaving a row out occurs once.
TEST_F(CsmsStationCommands, TheShiftTableJoinsNozzlesWithTheServiceCounters) {
  // Builds a charger with one nozzle per entry of the connector list; an empty entry gives a
  // nozzle without a connector number. Ids count from 1, so "d1" gets "d1-n1", "d1-n2" and
  // "d1-n3".
  const auto ev_charger = [](std::string id, std::optional<std::string> charge_point,
                             std::vector<std::optional<std::uint32_t>> connectors) {
    records::DispenserEntity d;
    d.id = id;
    d.name = "EV " + id;
    d.dispenser_type = records::DispenserType::EvCharger;
    d.csms_charge_point_id = std::move(charge_point);
    int n = 0;
    for (auto connector : connectors) {
      records::NozzleEntity nozzle;
      nozzle.id = id + "-n" + std::to_string(++n);
      nozzle.dispenser_id = id;
      nozzle.csms_connector_id = connector;
      // Only the first nozzle has a connector type, so the table must show both a text and a null.
      nozzle.connector_type = n == 1 ? std::optional<std::string>("CCS2") : std::nullopt;
      d.nozzles.push_back(std::move(nozzle));
    }
    return d;
  };
  // Connector 1 is known to the service, the second nozzle has no connector and yields no row, and
  // 9 is unknown to the service and yields a row of zeros.
  auto fast = ev_charger("d1", "CP-1", {1, std::nullopt, 9});
  // The product name is reached through the nozzle's tank, so both levels must exist. The nozzle
  // on connector 9 has no tank and shows the fixed name "Электроэнергия" instead.
  fast.nozzles[0].tank = records::TankEntity{};
  fast.nozzles[0].tank->product = records::ProductEntity{};
  fast.nozzles[0].tank->product->name = "Fast charge";
  // Shares charge point and connector with the first charger, so its type alone must keep it out
  // of the table.
  auto fuel = ev_charger("d3", "CP-1", {1});
  fuel.dispenser_type = records::DispenserType::FuelLiquid;
  for (auto d : {fast, ev_charger("d2", std::nullopt, {1}), fuel, ev_charger("d4", "CP-down", {1})})
    ASSERT_TRUE(station::upsert_dispenser(station_.context(), std::move(d)));
  // The envelope says "success":false, yet its data is used. Two entries have connector_id 1, and
  // the first one counts: the table shows 7 sessions, not 99. The second entry's id of 2 plays no
  // part in the match.
  csms_.answer("GET", "/api/v1/charge-points/CP-1", 200,
               R"({"success":false,"data":{"id":"CP-1","identity":"CP-1","status":"Available","is_online":true,)"
               R"("connectors":[{"id":1,"connector_id":1,"status":"Available","total_energy_wh":123456,)"
               R"("total_amount":150050,"total_sessions":7,"shift_energy_wh":1000,"shift_amount":200,)"
               R"("shift_transaction_count":2},{"id":2,"connector_id":1,"status":"Available","total_sessions":99}]}})");
  // A charge point that fails costs only its own rows; the call still succeeds with those of CP-1.
  csms_.answer("GET", "/api/v1/charge-points/CP-down", 500, "");
  connect();
  // The lowest role this file logs in with is enough, in line with the false flag of this command
  // in the guard table.
  log_in_as({records::RoleType::Seller});

  const auto table = call("csms_get_ev_shift_data");
  ASSERT_TRUE(table.ok) << table.json;
  // Energy is divided by 1000 and money by 100: 123456 Wh gives 123.456 kWh, and an amount of
  // 150050 gives 1500.5. Whole results keep a decimal, so 1000 Wh appears as 1.0, while session
  // counts stay integers.
  EXPECT_EQ(table.json,
            R"([{"dispenser_name":"EV d1","charge_point_id":"CP-1","connector_id":1,"connector_type":"CCS2",)"
            R"("product_name":"Fast charge","total_energy_kwh":123.456,"total_amount":1500.5,"total_sessions":7,)"
            R"("shift_energy_kwh":1.0,"shift_amount":2.0,"shift_sessions":2},)"
            R"({"dispenser_name":"EV d1","charge_point_id":"CP-1","connector_id":9,"connector_type":null,)"
            R"("product_name":"Электроэнергия","total_energy_kwh":0.0,"total_amount":0.0,"total_sessions":0,)"
            R"("shift_energy_kwh":0.0,"shift_amount":0.0,"shift_sessions":0}])");
  // One request per linked EV charger; the fuel dispenser and the unlinked charger cost none.
  EXPECT_EQ(csms_.requests_to("GET", "/api/v1/charge-points/").size(), 2U);
}

}  // namespace
}  // namespace dorvant::commands
