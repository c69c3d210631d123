/*
 * Checks the charging-service commands from the call to the wire and back: a call passes the
 * router and its guard, the client kept in the station's connection sends it over HTTP to a fake
 * service, and the answer returns as JSON. A test scripts the fake's answer first, then calls,
 * then compares the request that arrived and the reply. Without connect() there is no client,
 * which two tests use to look at the guards and at the disconnected state. Replies and request
 * bodies are mostly compared as text, so the order of fields counts.
 */
#include "commands/ev/csms_session_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/csms_server.hpp"
#include "src/commands/command_fixture.hpp"
#include "usecases/ev/csms_connection.hpp"
#include "usecases/ev/csms_operations.hpp"

namespace dorvant::commands {
namespace {

// The service's remote control, transactions, tags, keys, analytics and monitoring commands on a
// test station whose client (when connected) talks to a fake service.
class CsmsSessionCommands : public testing::CommandTest {
 protected:
  CsmsSessionCommands() { register_csms_session_commands(router_); }
  // Runs before csms_ and the station are destroyed, so the connection is shut down while both
  // still exist. A station that never made a connection has nothing to stop, hence the try_get.
  ~CsmsSessionCommands() override {
    if (auto csms = station_.app().state.try_get<usecases::CsmsConnection>()) csms->shutdown(std::chrono::seconds(60));
  }
  // Installs a client that talks to the fake under key-1, the value the exchange test expects as
  // the authorization of its requests. It has to come before the calls; a test that skips it runs
  // without a client.
  void connect() {
    usecases::csms_connection(station_.app())
        ->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(csms_.base_url(), "key-1")),
                nullptr);
  }
  // A copy of the requests that have reached the fake so far; the callers take back() as the
  // latest. Requests to /health are left out so that they do not upset the counts of requests made
  // for a command.
  std::vector<fakes::CsmsRequest> asked() const {
    std::vector<fakes::CsmsRequest> out;
    for (auto& r : csms_.requests())
      if (r.target != "/health") out.push_back(r);
    return out;
  }

  // New for each test, as gtest builds a fixture per test, so the request list starts empty.
  fakes::CsmsServer csms_;
};

// One call of every command, with valid arguments; `manager_only` when a Seller may not call it.
struct CsmsCommandCall {
  const char* name;
  const char* args;
  bool manager_only;
};
// Shared by the guard test and the disconnected test, so a command added here is covered by both.
// The arguments must decode, or a call could end in an argument error instead of at the guard or
// the missing client.
const std::vector<CsmsCommandCall>& csms_command_calls() {
  // Built on first use and kept until the program ends, which keeps the returned reference valid.
  static const std::vector<CsmsCommandCall> calls = {
      {"csms_remote_start", R"({"chargePointId":"CP-1","idTag":"T1"})", false},
      {"csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":7})", false},
      {"csms_force_stop_transaction", R"({"transactionId":7})", true},
      {"csms_get_transaction_stats", R"({"chargePointId":"CP-1"})", false},
      {"csms_get_active_transactions", R"({"chargePointId":"CP-1"})", false},
      {"csms_get_transactions", "{}", false},
      {"csms_list_id_tags", "{}", true},
      {"csms_get_id_tag", R"({"idTag":"T1"})", true},
      {"csms_create_id_tag", R"({"request":{"id_tag":"T1"}})", true},
      {"csms_update_id_tag", R"({"idTag":"T1","request":{}})", true},
      {"csms_delete_id_tag", R"({"idTag":"T1"})", true},
      {"csms_block_id_tag", R"({"idTag":"T1"})", true},
      {"csms_unblock_id_tag", R"({"idTag":"T1"})", true},
      {"csms_list_api_keys", "{}", true},
      {"csms_create_api_key", R"({"request":{"name":"n","scopes":[]}})", true},
      {"csms_revoke_api_key", R"({"id":"k1"})", true},
      {"csms_analytics_station_uptime", "{}", false},
      {"csms_analytics_peak_hours", "{}", false},
      {"csms_analytics_energy", "{}", false},
      {"csms_analytics_revenue", "{}", false},
      {"csms_analytics_summary", "{}", false},
      {"csms_monitoring_stats", "{}", false},
      {"csms_monitoring_heartbeats", "{}", false},
  };
  return calls;
}

// No client is connected here: an admitted call still fails, but with a text other than
// NotAuthorized, and that difference is all the test needs.
TEST_F(CsmsSessionCommands, EveryCommandNeedsALoginAndTheKeyTagAndForceStopOnesAManager) {
  const auto says = [](const commands::Reply& r, const char* what) { return r.json.find(what) != std::string::npos; };
  for (const auto& c : csms_command_calls()) {
    SCOPED_TRACE(c.name);
    // The row before ended with a Manager logged in.
    station_.context().session().set(std::nullopt);
    const auto anonymous = call(c.name, c.args);
    EXPECT_FALSE(anonymous.ok);
    EXPECT_TRUE(says(anonymous, "NotLoggedIn")) << anonymous.json;
    // Seller and Operator are treated alike: both are let through or both refused, as manager_only
    // says.
    for (const auto role : {records::RoleType::Seller, records::RoleType::Operator}) {
      // One capture for each role, started before the call, so an empty list speaks for this call
      // alone.
      station::testing::LogCapture log;
      log_in_as({role});
      const auto staff = call(c.name, c.args);
      // Fails in both directions: csms_list_id_tags must be refused to a Seller, and
      // csms_remote_start must not be.
      EXPECT_EQ(says(staff, "NotAuthorized"), c.manager_only) << staff.json;
      // Only a refusal has to be silent; what an admitted call logs is not asserted here.
      if (c.manager_only) {
        EXPECT_TRUE(log.lines().empty()) << "a refused call leaves no audit line";
      }
    }
    log_in_as({records::RoleType::Manager});
    EXPECT_FALSE(says(call(c.name, c.args), "NotAuthorized"));
  }
  EXPECT_TRUE(asked().empty()) << "no client is connected: nothing reaches the service";
}

TEST_F(CsmsSessionCommands, WithoutAConnectedClientEveryCommandRejectsAndSendsNothing) {
  // A Manager passes the guard of each row, so the missing client is the reason left for the call
  // to fail.
  log_in_as({records::RoleType::Manager});
  for (const auto& c : csms_command_calls()) {
    SCOPED_TRACE(c.name);
    const auto reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok);
    // A rejection is a bare JSON string, not an object with an error field, so the whole reply
    // equals the quoted text.
    EXPECT_EQ(reply.json, json_quote(usecases::kCsmsNotConnected));
  }
  EXPECT_TRUE(asked().empty());
}

// What a call sends and how it is answered: the service's reply and what the page receives.
struct CsmsExchangeCase {
  std::string command;
  std::string args;
  // Used twice: to script the fake's answer and to check the request that came in.
  std::string method;
  std::string route;  // the path the fake answers ("*" a segment)
  int status;
  std::string body;
  std::string target;  // what the till asked for, path and query
  std::string sent;    // the request body ("" none)
  std::string reply;   // what the call resolves with
};

// A tag exactly as the page receives it: the field order and the explicit nulls count, because
// replies are compared as text. Its times are the letters c and u, so they have to pass through as
// plain text without being parsed.
constexpr const char* kTagJson =
    R"({"id_tag":"T 1","parent_id_tag":null,"status":"Accepted","user_id":null,"name":"Fleet","expiry_date":null,)"
    R"("max_active_transactions":2,"is_active":true,"created_at":"c","updated_at":"u","last_used_at":null})";
// A key's record in its expected form, under the same rule on order and nulls. It holds the prefix
// but not the key itself, which the service gives beside the record when a key is created.
constexpr const char* kKeyJson =
    R"({"id":"k1","name":"Till","prefix":"drv_ab","scopes":["read"],"is_active":true,"created_at":"c",)"
    R"("expires_at":null,"last_used_at":null})";

// Wraps data, which must already be JSON text, in the service's success envelope: [] becomes
// {"success":true,"data":[],"error":null}.
std::string csms_envelope(const std::string& data) { return R"({"success":true,"data":)" + data + R"(,"error":null})"; }

// Each row scripts one answer, makes one call and checks both directions. The rows fix what a
// command's name does not tell: which parts of the envelope count, which defaults are filled in
// and how odd values are encoded.
TEST_F(CsmsSessionCommands, AnswersInTheShapeOfEachCommand) {
  connect();
  log_in_as({records::RoleType::Manager});
  const std::string tag = kTagJson;
  const std::string key = kKeyJson;
  // An open transaction, with null in the fields that have no value yet. Both transaction lists
  // must hand it on unchanged, nulls included.
  const std::string txn =
      R"({"id":5,"charge_point_id":"CP-1","connector_id":1,"id_tag":"T","meter_start":0,"meter_stop":null,)"
      R"("energy_consumed_wh":null,"status":"Active","started_at":"s","stopped_at":null,"stop_reason":null,)"
      R"("last_meter_value":null,"current_power_w":null,"current_soc":null,"last_meter_update":null,)"
      R"("limit_type":null,"limit_value":null,"external_order_id":null})";
  // insert(1, ...) puts an unknown field right after the opening brace. csms_get_id_tag receives
  // this text and must answer plain kTagJson, so the unknown field is dropped.
  const std::string tag_with_extra = std::string(kTagJson).insert(1, R"("extra":1,)");
  // In a path, CP/1 # becomes CP%2F1%20%23, so the slash stays inside one segment; in a query, a
  // space becomes + and & becomes %26. Data outweighs the flag: remote start answers Accepted even
  // with success false. An active list with null data gives [], not a rejection.
  // csms_get_transactions turns a null limit into 50, while csms_list_id_tags without arguments
  // sends no query. Remote start leaves absent options out of its body; creating or updating a tag
  // sends them as null. Revoking a key answers ok on a 200 even when success is false.
  const std::vector<CsmsExchangeCase> cases = {
      {"csms_remote_start", R"({"chargePointId":"CP/1 #","idTag":"T1"})", "POST",
       "/api/v1/charge-points/*/remote-start", 200,
       R"({"success":false,"data":{"status":"Accepted","message":"m"},"error":"e"})",
       "/api/v1/charge-points/CP%2F1%20%23/remote-start", R"({"id_tag":"T1"})", R"("Accepted")"},
      {"csms_remote_start",
       R"({"limitValue":80,"limitType":"energy","connectorId":2,"idTag":"T1","chargePointId":"CP-1"})", "POST",
       "/api/v1/charge-points/*/remote-start", 200, csms_envelope(R"({"status":"Accepted"})"),
       "/api/v1/charge-points/CP-1/remote-start",
       R"({"id_tag":"T1","connector_id":2,"limit_type":"energy","limit_value":80.0})", R"("Accepted")"},
      {"csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":-5})", "POST",
       "/api/v1/charge-points/*/remote-stop", 200, csms_envelope(R"({"status":"Rejected","message":null})"),
       "/api/v1/charge-points/CP-1/remote-stop", R"({"transaction_id":-5})", R"("Rejected")"},
      {"csms_force_stop_transaction", R"({"transactionId":-5})", "POST", "/api/v1/transactions/*/force-stop", 200,
       csms_envelope(R"({"status":"Accepted","message":"closed"})"), "/api/v1/transactions/-5/force-stop", "",
       R"({"status":"Accepted","message":"closed"})"},
      {"csms_get_transaction_stats", R"({"chargePointId":"CP-1"})", "GET", "/api/v1/charge-points/*/transactions/stats",
       200, csms_envelope(R"({"total":3,"active":1,"completed":2,"total_energy_kwh":12.5,"x":1})"),
       "/api/v1/charge-points/CP-1/transactions/stats", "",
       R"({"total":3,"active":1,"completed":2,"total_energy_kwh":12.5})"},
      {"csms_get_active_transactions", R"({"chargePointId":"CP-1"})", "GET",
       "/api/v1/charge-points/*/transactions/active", 200, csms_envelope("[" + txn + "]"),
       "/api/v1/charge-points/CP-1/transactions/active", "", ("[" + txn + "]")},
      {"csms_get_active_transactions", R"({"chargePointId":"CP-1"})", "GET",
       "/api/v1/charge-points/*/transactions/active", 200, R"({"success":false,"data":null,"error":"gone"})",
       "/api/v1/charge-points/CP-1/transactions/active", "", "[]"},
      {"csms_get_transactions", R"({"page":3,"limit":null})", "GET", "/api/v1/transactions", 200,
       (R"({"items":[)" + txn + R"(],"total":40,"page":3,"limit":50,"total_pages":1})"),
       "/api/v1/transactions?page=3&limit=50", "", ("[" + txn + "]")},
      {"csms_list_id_tags", "{}", "GET", "/api/v1/id-tags", 200,
       (R"({"items":[)" + tag + R"(],"total":1,"page":1,"limit":20,"total_pages":1})"), "/api/v1/id-tags", "",
       ("[" + tag + "]")},
      {"csms_list_id_tags", R"({"page":2,"limit":10})", "GET", "/api/v1/id-tags", 200,
       R"({"items":[],"total":0,"page":2,"limit":10,"total_pages":0})", "/api/v1/id-tags?page=2&limit=10", "", "[]"},
      {"csms_get_id_tag", R"({"idTag":"T 1/2"})", "GET", "/api/v1/id-tags/*", 200, csms_envelope(tag_with_extra),
       "/api/v1/id-tags/T%201%2F2", "", kTagJson},
      {"csms_create_id_tag", R"({"request":{"id_tag":"T 1","max_active_transactions":2}})", "POST", "/api/v1/id-tags",
       201, csms_envelope(tag), "/api/v1/id-tags",
       R"({"id_tag":"T 1","parent_id_tag":null,"status":null,"user_id":null,"name":null,"expiry_date":null,)"
       R"("max_active_transactions":2})",
       kTagJson},
      {"csms_update_id_tag", R"({"idTag":"T1","request":{"is_active":false}})", "PUT", "/api/v1/id-tags/*", 200,
       csms_envelope(tag), "/api/v1/id-tags/T1",
       R"({"parent_id_tag":null,"status":null,"user_id":null,"name":null,"expiry_date":null,)"
       R"("max_active_transactions":null,"is_active":false})",
       kTagJson},
      {"csms_delete_id_tag", R"({"idTag":"T1"})", "DELETE", "/api/v1/id-tags/*", 204, "", "/api/v1/id-tags/T1", "",
       R"("ok")"},
      {"csms_block_id_tag", R"({"idTag":"T1"})", "POST", "/api/v1/id-tags/*/block", 200, csms_envelope(tag),
       "/api/v1/id-tags/T1/block", "", kTagJson},
      {"csms_unblock_id_tag", R"({"idTag":"T1"})", "POST", "/api/v1/id-tags/*/unblock", 200, csms_envelope(tag),
       "/api/v1/id-tags/T1/unblock", "", kTagJson},
      {"csms_list_api_keys", "{}", "GET", "/api/v1/api-keys", 200, csms_envelope("[" + key + "]"), "/api/v1/api-keys",
       "", ("[" + key + "]")},
      {"csms_create_api_key", R"({"request":{"scopes":["read"],"name":"Till","other":1}})", "POST", "/api/v1/api-keys",
       201, csms_envelope(R"({"key":"drv_ab.SECRET","api_key":)" + key + "}"), "/api/v1/api-keys",
       R"({"name":"Till","scopes":["read"],"expires_in_days":null})",
       (R"({"key":"drv_ab.SECRET","api_key":)" + key + "}")},
      {"csms_revoke_api_key", R"({"id":"k/1"})", "DELETE", "/api/v1/api-keys/*", 200, R"({"success":false})",
       "/api/v1/api-keys/k%2F1", "", R"("ok")"},
      {"csms_analytics_revenue", "{}", "GET", "/api/v1/analytics/revenue", 200,
       csms_envelope(R"({"granularity":"day","buckets":[],"total_revenue":12,"currency":"UZS"})"),
       "/api/v1/analytics/revenue?granularity=day", "",
       R"({"granularity":"day","buckets":[],"total_revenue":12,"currency":"UZS"})"},
      {"csms_analytics_energy", R"({"days":30,"granularity":"a b&c"})", "GET", "/api/v1/analytics/energy", 200,
       csms_envelope(R"({"granularity":"month","buckets":[{"period":"p","energy_wh":5,"transaction_count":1}],)"
                     R"("total_energy_wh":5})"),
       "/api/v1/analytics/energy?granularity=a+b%26c&days=30", "",
       R"({"granularity":"month","buckets":[{"period":"p","energy_wh":5,"transaction_count":1}],"total_energy_wh":5})"},
      {"csms_analytics_peak_hours", "{}", "GET", "/api/v1/analytics/peak-hours", 200,
       csms_envelope(R"({"hours":[{"hour":18,"transaction_count":4,"energy_wh":900}],"busiest_hour":18})"),
       "/api/v1/analytics/peak-hours", "",
       R"({"hours":[{"hour":18,"transaction_count":4,"energy_wh":900}],"busiest_hour":18})"},
      {"csms_analytics_station_uptime", "{}", "GET", "/api/v1/analytics/station-uptime", 200,
       csms_envelope(R"({"stations":[{"charge_point_id":"CP-1","status":"Available","is_connected":true,)"
                     R"("total_transactions":3,"total_energy_wh":100}]})"),
       "/api/v1/analytics/station-uptime", "",
       R"({"stations":[{"charge_point_id":"CP-1","vendor":null,"model":null,"status":"Available","is_connected":true,)"
       R"("last_heartbeat":null,"seconds_since_heartbeat":null,"total_transactions":3,"total_energy_wh":100}]})"},
      {"csms_analytics_summary", "{}", "GET", "/api/v1/analytics/summary", 200,
       csms_envelope(R"({"total_stations":2,"stations_online":1,"stations_offline":1,"active_transactions":0,)"
                     R"("transactions_today":4,"revenue_today":10,"revenue_month":20,"energy_today_wh":30,)"
                     R"("energy_month_wh":40,"currency":"UZS"})"),
       "/api/v1/analytics/summary", "",
       R"({"total_stations":2,"stations_online":1,"stations_offline":1,"active_transactions":0,"transactions_today":4,)"
       R"("revenue_today":10,"revenue_month":20,"energy_today_wh":30,"energy_month_wh":40,"currency":"UZS"})"},
      {"csms_monitoring_stats", "{}", "GET", "/api/v1/monitoring/stats", 200,
       csms_envelope(R"({"total":3,"online":2,"offline":1,"stale":4294967295})"), "/api/v1/monitoring/stats", "",
       R"({"total":3,"online":2,"offline":1,"stale":4294967295})"},
      {"csms_monitoring_heartbeats", "{}", "GET", "/api/v1/monitoring/heartbeats", 200, csms_envelope("[]"),
       "/api/v1/monitoring/heartbeats", "", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    // A newer answer for the same method and route has to replace the older one: the active list
    // is answered with a transaction first and with null data in the next row.
    csms_.answer(c.method, c.route, c.status, c.body);
    // Requests pile up over the rows, so each row counts from where the last one stopped.
    const auto before = asked().size();
    const auto reply = call(c.command, c.args);
    EXPECT_TRUE(reply.ok);
    // Station uptime comes in without vendor, model or heartbeat and goes out with them as null;
    // the transaction statistics lose the unknown x; stale keeps 4294967295, the largest unsigned
    // 32-bit value.
    EXPECT_EQ(reply.json, c.reply);
    const auto requests = asked();
    // An ASSERT, because back() below needs a request to be there.
    ASSERT_EQ(requests.size(), before + 1) << "one request, no retry";
    EXPECT_EQ(requests.back().method, c.method);
    // The query has a fixed order and a default: energy puts granularity before days although the
    // arguments name days first, and revenue without arguments asks for granularity=day.
    EXPECT_EQ(requests.back().target, c.target);
    // The body is also written in a fixed order, whatever the order of the arguments, and
    // limitValue 80 goes out as 80.0. The unknown argument other of csms_create_api_key is not
    // passed on.
    EXPECT_EQ(requests.back().body, c.sent);
    // The key travels as it is, with no scheme word before it.
    EXPECT_EQ(requests.back().authorization, "key-1");
  }
}

// How a failed exchange rejects the call.
struct CsmsRejectCase {
  std::string command;
  std::string args;
  std::string method;
  std::string route;
  int status;
  std::string body;
  std::string text;  // the rejection
};

// In the first group of rows the HTTP exchange itself succeeds with 200, so the missing data alone
// makes the call fail. The later rows fail by status or because the body does not decode.
TEST_F(CsmsSessionCommands, RejectsWithTheFixedTextTheServicesErrorOrTheClientsText) {
  connect();
  log_in_as({records::RoleType::Manager});
  // Carries an error text so that a row shows which side wins: remote start passes the service's
  // text on, while csms_get_id_tag puts its own in its place.
  const std::string no_data = R"({"success":false,"data":null,"error":"service text"})";
  // Neither data nor an error to quote: remote stop then falls back to a general text, the forced
  // stop to one of its own.
  const std::string bare = R"({"success":true,"data":null,"error":null})";
  // In the last rows, 403 gives the authentication text, 404 with a JSON error gives that error,
  // and 500 with an HTML body, where no error can be read, gives the status line. A 200 fails to
  // decode when csms_get_transactions gets an array under data instead of a page, when stale is
  // 2.5 instead of a whole number, and when the revenue envelope holds data alone, without success
  // and error.
  const std::vector<CsmsRejectCase> cases = {
      // An answer without data: the command's own text; the start and stops prefer the service's.
      {"csms_remote_start", R"({"chargePointId":"CP-1","idTag":"T"})", "POST", "/api/v1/charge-points/*/remote-start",
       200, no_data, "service text"},
      {"csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":1})", "POST",
       "/api/v1/charge-points/*/remote-stop", 200, bare, "Неизвестная ошибка"},
      {"csms_force_stop_transaction", R"({"transactionId":1})", "POST", "/api/v1/transactions/*/force-stop", 200, bare,
       "Не удалось принудительно остановить транзакцию"},
      {"csms_get_transaction_stats", R"({"chargePointId":"CP-1"})", "GET", "/api/v1/charge-points/*/transactions/stats",
       200, no_data, "Не удалось получить статистику транзакций"},
      {"csms_get_id_tag", R"({"idTag":"T"})", "GET", "/api/v1/id-tags/*", 200, no_data, "ID Tag не найден"},
      {"csms_create_id_tag", R"({"request":{"id_tag":"T"}})", "POST", "/api/v1/id-tags", 200, no_data,
       "Не удалось создать ID Tag"},
      {"csms_update_id_tag", R"({"idTag":"T","request":{}})", "PUT", "/api/v1/id-tags/*", 200, no_data,
       "Не удалось обновить ID Tag"},
      {"csms_block_id_tag", R"({"idTag":"T"})", "POST", "/api/v1/id-tags/*/block", 200, no_data,
       "Не удалось заблокировать ID Tag"},
      {"csms_unblock_id_tag", R"({"idTag":"T"})", "POST", "/api/v1/id-tags/*/unblock", 200, no_data,
       "Не удалось разблокировать ID Tag"},
      {"csms_list_api_keys", "{}", "GET", "/api/v1/api-keys", 200, no_data, "Не удалось получить список API ключей"},
      {"csms_create_api_key", R"({"request":{"name":"n","scopes":[]}})", "POST", "/api/v1/api-keys", 200, no_data,
       "Не удалось создать API ключ"},
      {"csms_analytics_station_uptime", "{}", "GET", "/api/v1/analytics/station-uptime", 200, no_data,
       "Не удалось получить данные аптайма"},
      {"csms_analytics_peak_hours", "{}", "GET", "/api/v1/analytics/peak-hours", 200, no_data,
       "Не удалось получить данные пиковых часов"},
      {"csms_analytics_energy", "{}", "GET", "/api/v1/analytics/energy", 200, no_data,
       "Не удалось получить данные энергии"},
      {"csms_analytics_revenue", "{}", "GET", "/api/v1/analytics/revenue", 200, no_data,
       "Не удалось получить данные выручки"},
      {"csms_analytics_summary", "{}", "GET", "/api/v1/analytics/summary", 200, no_data,
       "Не удалось получить аналитику"},
      {"csms_monitoring_stats", "{}", "GET", "/api/v1/monitoring/stats", 200, no_data,
       "Не удалось получить статистику мониторинга"},
      {"csms_monitoring_heartbeats", "{}", "GET", "/api/v1/monitoring/heartbeats", 200, no_data,
       "Не удалось получить данные heartbeat"},
      // Status and decoding failures: the client's texts.
      {"csms_get_transactions", "{}", "GET", "/api/v1/transactions", 200, R"({"success":true,"data":[]})",
       "Failed to parse response: "},
      {"csms_list_id_tags", "{}", "GET", "/api/v1/id-tags", 403, "", "Authentication failed — check API key"},
      {"csms_delete_id_tag", R"({"idTag":"T"})", "DELETE", "/api/v1/id-tags/*", 404, R"({"error":"no such tag"})",
       "no such tag"},
      {"csms_revoke_api_key", R"({"id":"k"})", "DELETE", "/api/v1/api-keys/*", 500, "<html>",
       "HTTP 500 Internal Server Error"},
      {"csms_monitoring_stats", "{}", "GET", "/api/v1/monitoring/stats", 200,
       R"({"success":true,"data":{"total":1,"online":1,"offline":0,"stale":2.5}})", "Failed to parse response: "},
      {"csms_analytics_revenue", "{}", "GET", "/api/v1/analytics/revenue", 200,
       R"({"data":{"granularity":"d","buckets":[],"total_revenue":1,"currency":"UZS"}})", "Failed to parse response: "},
  };
  for (const auto& c : cases) {
    // The body is part of the trace because a command can have two rows, as csms_monitoring_stats
    // does.
    SCOPED_TRACE(c.command + " " + c.body);
    csms_.answer(c.method, c.route, c.status, c.body);
    const auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    // Compares the opening quote and the text but not the closing quote: "no such tag" has 11
    // characters, 13 when quoted, and the first 12 must match. What follows is left open, so a
    // parse failure may give details after its colon.
    ASSERT_TRUE(reply.json.starts_with(json_quote(c.text).substr(0, c.text.size() + 1))) << reply.json;
  }
}

TEST_F(CsmsSessionCommands, RemoteStartTriesThreeTimesUnlessRefusedAndTheForcedStopOnce) {
  connect();
  // A Seller may start and stop remotely; the forced stop further down needs the Manager login.
  log_in_as({records::RoleType::Seller});
  // Counts the POSTs to a path since the test began. The three commands use different paths, so
  // their counts do not mix.
  const auto tries = [&](const std::string& prefix) { return csms_.requests_to("POST", prefix).size(); };

  csms_.answer("POST", "/api/v1/charge-points/*/remote-start", 500, R"({"error":"busy"})");
  const auto start = call("csms_remote_start", R"({"chargePointId":"CP-1","idTag":"T"})");
  EXPECT_FALSE(start.ok);
  // The failures come out as one rejection with the service's error; nothing in it tells of the
  // repeats.
  EXPECT_EQ(start.json, json_quote("busy"));
  // The first try is counted too, so 3 means two repeats.
  EXPECT_EQ(tries("/api/v1/charge-points/CP-1/remote-start"), 3U);

  // A repeat would send the same key again, so a 401 ends the call after one request.
  csms_.answer("POST", "/api/v1/charge-points/*/remote-stop", 401, "");
  const auto stop = call("csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":3})");
  EXPECT_EQ(stop.json, json_quote("Authentication failed — check API key"));
  EXPECT_EQ(tries("/api/v1/charge-points/CP-1/remote-stop"), 1U);

  log_in_as({records::RoleType::Manager});
  // 503 is a server error like the 500 above, yet the forced stop goes out once. The empty body
  // leaves the status line as the text.
  csms_.answer("POST", "/api/v1/transactions/*/force-stop", 503, "");
  const auto forced = call("csms_force_stop_transaction", R"({"transactionId":3})");
  EXPECT_EQ(forced.json, json_quote("HTTP 503 Service Unavailable"));
  EXPECT_EQ(tries("/api/v1/transactions/3/force-stop"), 1U);
}

TEST_F(CsmsSessionCommands, IllTypedArgumentsAreRefusedBeforeAnythingIsSent) {
  // With a client connected, the empty request list at the end shows that the arguments stopped
  // the calls, not a missing connection.
  connect();
  log_in_as({records::RoleType::Manager});
  // connectorId 4294967296 is one past the unsigned 32-bit range, and transactionId 2147483648 one
  // past the signed one, whose negative values are allowed. page and days take neither a minus
  // sign nor a fraction, and expires_in_days refuses 30.0 although its value is whole. Text does
  // not stand in for a number, nor a number for text. A required value such as idTag may be
  // neither absent nor null.
  const std::vector<std::pair<const char*, const char*>> refused = {
      {"csms_get_transactions", R"({"page":-1})"},
      {"csms_get_transactions", R"({"page":1.5})"},
      {"csms_get_transactions", R"({"limit":"2"})"},
      {"csms_remote_start", R"({"chargePointId":"CP-1","idTag":"T","connectorId":4294967296})"},
      {"csms_remote_start", R"({"chargePointId":"CP-1"})"},
      {"csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":2147483648})"},
      {"csms_force_stop_transaction", R"({"transactionId":"7"})"},
      {"csms_analytics_energy", R"({"days":7.5})"},
      {"csms_analytics_peak_hours", R"({"days":-1})"},
      {"csms_analytics_revenue", R"({"granularity":5})"},
      {"csms_get_id_tag", R"({"idTag":null})"},
      {"csms_create_id_tag", R"({"request":{"name":"no id"}})"},
      {"csms_update_id_tag", R"({"idTag":"T","request":{"max_active_transactions":1.5}})"},
      {"csms_create_api_key", R"({"request":{"name":"n","scopes":"read"}})"},
      {"csms_create_api_key", R"({"request":{"name":"n","scopes":[],"expires_in_days":30.0}})"},
      {"csms_revoke_api_key", R"({"id":7})"},
  };
  for (const auto& [name, args] : refused) {
    SCOPED_TRACE(std::string(name) + " " + args);
    const auto reply = call(name, args);
    EXPECT_FALSE(reply.ok);
    // Two wordings exist for refused arguments, and either one counts. They also tell this failure
    // from a guard's refusal or an error of the service.
    EXPECT_TRUE(reply.json.find("invalid args") != std::string::npos ||
                reply.json.find("missing required key") != std::string::npos)
        << reply.json;
  }
  EXPECT_TRUE(asked().empty());
}

TEST_F(CsmsSessionCommands, ACreatedKeyIsAnsweredOnceAndNeverLogged) {
  connect();
  log_in_as({records::RoleType::Administrator});
  // The full key stands only under key; the record beside it has just the prefix drv_ab.
  csms_.answer("POST", "/api/v1/api-keys", 201,
               csms_envelope(std::string(R"({"key":"drv_ab.TOP-SECRET-TEXT","api_key":)") + kKeyJson + "}"));
  // Begins after the login, so the first line captured has to be the one about the creation.
  station::testing::LogCapture log;
  // Till 2 differs from the name Till in the fake's answer, so finding it in the log shows that
  // the line took the name from the request.
  const auto created = call("csms_create_api_key", R"({"request":{"name":"Till 2","scopes":["read"]}})");
  ASSERT_TRUE(created.ok) << created.json;
  // The caller must get the key in full here, because the record that csms_list_api_keys returns
  // has only its prefix.
  EXPECT_NE(created.json.find("drv_ab.TOP-SECRET-TEXT"), std::string::npos);
  // Without this the loop below would pass on an empty log, and front() would have no line to
  // return.
  ASSERT_FALSE(log.lines().empty()) << "the creation is audited";
  // Looks for the middle of the key alone, so a line that drops the prefix or the end of the key
  // is caught too.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("TOP-SECRET"), std::string::npos) << line;
  EXPECT_NE(log.lines().front().find("Till 2"), std::string::npos) << log.lines().front();
}

}  // namespace
}  // namespace dorvant::commands
