// dorvant-csms-server: the fake charging service as a program, for the browser runs of the EV card,
// the EV lists and the charge-point screens.
//
//   dorvant-csms-server
//
// The first line on standard output is the service's base URL; after it, one line
// "REQUEST <method> <target> <body>" for every request the service receives, and "STREAM <n>"
// when the n-th event stream has been accepted.
//
// It starts with one charge point, "CP-1" (online, OCPP 1.6, connectors 1 and 2 Available,
// connector 1 priced 1500.00 UZS/kWh, a few configuration keys); charge points are registered,
// read, listed and deleted, connector prices set, station operations answered "Accepted" and
// configuration keys changed, as the till asks; the service's login takes "csms-admin" /
// "csms-pw". Remote start, remote stop, force stop and the transaction list are the test
// service's own (tests/fakes/csms_server.hpp). A test reads the service's state with the same GETs.
//
// Each line read on standard input is an order:
//   push <event JSON>                          sent to every open event stream
//   answer <method> <path> <status> <body>     a route's fixed answer ("*" a path segment); it
//                                              wins over the routes above
//   transactions <JSON array of transactions>  the transaction list
// The program ends when standard input closes.

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakes/csms_server.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_kinds.hpp"

namespace {

using dorvant::fakes::CsmsAnswer;
using dorvant::fakes::CsmsRequest;
using dorvant::types::Json;

Json fake_connector(int n, std::int64_t price) {
  Json c = Json::object();
  c.set("id", n);
  c.set("connector_id", n);
  c.set("status", "Available");
  c.set("error_code", "NoError");
  c.set("error_info", nullptr);
  c.set("price_per_kwh", price);
  c.set("currency", "UZS");
  c.set("total_energy_delivered_wh", 123456);
  c.set("total_amount_billed", 150050);
  c.set("total_sessions", 7);
  c.set("shift_energy_wh", 2500);
  c.set("shift_amount", 375000);
  c.set("shift_transaction_count", 1);
  return c;
}

Json fake_point(const std::string& id, Json vendor, Json model, int connectors) {
  Json p = Json::object();
  p.set("id", id);
  p.set("identity", id);
  p.set("ocpp_version", "1.6");
  p.set("vendor", std::move(vendor));
  p.set("model", std::move(model));
  p.set("serial_number", nullptr);
  p.set("firmware_version", nullptr);
  p.set("status", "Available");
  p.set("is_online", true);
  Json list = Json::array();
  for (int n = 1; n <= connectors; ++n) list.push_back(fake_connector(n, n == 1 ? 150000 : 0));
  p.set("connectors", std::move(list));
  p.set("registered_at", "2026-12-01T08:00:00Z");
  p.set("last_heartbeat", "2026-12-18T08:00:00Z");
  return p;
}

CsmsAnswer envelope(const Json& data) {
  Json e = Json::object();
  e.set("success", true);
  e.set("data", data);
  e.set("error", nullptr);
  return {200, dorvant::types::write_json(e)};
}

CsmsAnswer refusal(int status, std::string_view text) {
  Json e = Json::object();
  e.set("success", false);
  e.set("error", std::string(text));
  return {status, dorvant::types::write_json(e)};
}

// "/api/v1/charge-points/<id>/..." → the id segment (ids here are plain texts).
std::string point_id(const std::string& target) {
  constexpr std::string_view head = "/api/v1/charge-points/";
  auto rest = target.substr(head.size());
  return rest.substr(0, rest.find_first_of("/?"));
}

struct FakeStations {
  std::mutex mutex;
  std::map<std::string, Json> points;
  std::map<std::string, std::string> config{{"HeartbeatInterval", "300"}, {"MeterValueSampleInterval", "60"}};
};

// The charge-point routes: the service's own record of its charge points and their keys.
void add_station_routes(dorvant::fakes::CsmsServer& csms, FakeStations& stations) {
  csms.route("GET", "/api/v1/charge-points", [&](const CsmsRequest&) {
    const std::lock_guard lock(stations.mutex);
    Json list = Json::array();
    for (const auto& [id, point] : stations.points) list.push_back(point);
    return envelope(list);
  });
  csms.route("POST", "/api/v1/charge-points", [&](const CsmsRequest& r) {
    auto body = dorvant::types::parse_json(r.body);
    if (!body || !body->find("id") || !body->find("id")->as_string()) return refusal(400, "bad request");
    const std::lock_guard lock(stations.mutex);
    const auto id = *body->find("id")->as_string();
    if (stations.points.contains(id)) return refusal(409, "Charge point already exists");
    const auto connectors = body->find("num_connectors")->as_i64().value_or(1);
    auto point = fake_point(id, *body->find("vendor"), *body->find("model"), static_cast<int>(connectors));
    stations.points.emplace(id, point);
    return envelope(point);
  });
  csms.route("GET", "/api/v1/charge-points/*", [&](const CsmsRequest& r) {
    const std::lock_guard lock(stations.mutex);
    const auto found = stations.points.find(point_id(r.target));
    if (found == stations.points.end()) return refusal(404, "Charge point not found");
    return envelope(found->second);
  });
  csms.route("DELETE", "/api/v1/charge-points/*", [&](const CsmsRequest& r) {
    const std::lock_guard lock(stations.mutex);
    if (stations.points.erase(point_id(r.target)) == 0) return refusal(404, "Charge point not found");
    return CsmsAnswer{204, ""};
  });
  csms.route("PUT", "/api/v1/charge-points/*/connectors/*/pricing", [&](const CsmsRequest& r) {
    auto body = dorvant::types::parse_json(r.body);
    const std::lock_guard lock(stations.mutex);
    const auto found = stations.points.find(point_id(r.target));
    if (found == stations.points.end() || !body) return refusal(404, "Charge point not found");
    const auto tail = r.target.substr(r.target.find("/connectors/") + 12);
    const auto connector = std::stoi(tail.substr(0, tail.find('/')));
    Json connectors = *found->second.find("connectors");
    for (auto& c : *connectors.as_array()) {
      if (c.find("connector_id")->as_i64().value_or(-1) != connector) continue;
      c.set("price_per_kwh", *body->find("price_per_kwh"));
      c.set("currency", *body->find("currency"));
      Json priced = c;
      found->second.set("connectors", std::move(connectors));
      return envelope(priced);
    }
    return refusal(404, "Connector not found");
  });
  for (const char* action : {"clear-cache", "change-availability", "trigger-message", "unlock-connector", "reset"}) {
    csms.route("POST", std::string("/api/v1/charge-points/*/") + action, [](const CsmsRequest&) {
      Json answer = Json::object();
      answer.set("status", "Accepted");
      answer.set("message", nullptr);
      return envelope(answer);
    });
  }
  csms.route("GET", "/api/v1/charge-points/*/configuration", [&](const CsmsRequest&) {
    const std::lock_guard lock(stations.mutex);
    Json list = Json::array();
    for (const auto& [key, value] : stations.config) {
      Json item = Json::object();
      item.set("key", key);
      item.set("readonly", false);
      item.set("value", value);
      list.push_back(std::move(item));
    }
    Json data = Json::object();
    data.set("configuration", std::move(list));
    data.set("unknown_keys", Json::array());
    return envelope(data);
  });
  csms.route("PUT", "/api/v1/charge-points/*/configuration", [&](const CsmsRequest& r) {
    auto body = dorvant::types::parse_json(r.body);
    if (!body || !body->find("key") || !body->find("value")) return refusal(400, "bad request");
    const std::lock_guard lock(stations.mutex);
    stations.config[*body->find("key")->as_string()] = *body->find("value")->as_string();
    Json answer = Json::object();
    answer.set("status", "Accepted");
    answer.set("message", nullptr);
    return envelope(answer);
  });
  // The service's own login: "csms-admin" / "csms-pw".
  csms.route("POST", "/api/v1/auth/login", [](const CsmsRequest& r) {
    auto body = dorvant::types::parse_json(r.body);
    const auto text = [&](std::string_view key) {
      const auto* value = body ? body->find(key) : nullptr;
      return value && value->as_string() ? *value->as_string() : std::string();
    };
    if (text("username") != "csms-admin" || text("password") != "csms-pw") return refusal(401, "Invalid credentials");
    Json user = Json::object();
    user.set("id", "u-1");
    user.set("username", "csms-admin");
    user.set("email", "admin@csms.test");
    user.set("role", "admin");
    Json data = Json::object();
    data.set("token", "fake-jwt-token");
    data.set("token_type", "Bearer");
    data.set("expires_in", 3600);
    data.set("user", std::move(user));
    return envelope(data);
  });
  csms.route("POST", "/api/v1/charge-points/reset-all-shifts", [](const CsmsRequest&) { return envelope(Json("ok")); });
}

// The JSON array's elements, each as its own text; nothing when the text is no array.
std::vector<std::string> array_items(const std::string& text) {
  std::vector<std::string> items;
  const auto parsed = dorvant::types::parse_json(text);
  const auto* list = parsed ? parsed->as_array() : nullptr;
  if (list == nullptr) return items;
  for (const auto& item : *list) items.push_back(dorvant::types::write_json(item));
  return items;
}

// One order read on standard input (see the head of this file).
void obey(dorvant::fakes::CsmsServer& csms, const std::string& line) {
  std::istringstream in(line);
  std::string order;
  in >> order;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (order == "push") {
    csms.push(rest);
  } else if (order == "answer") {
    std::istringstream parts(rest);
    std::string method;
    std::string path;
    int status = 200;
    parts >> method >> path >> status;
    std::string body;
    std::getline(parts >> std::ws, body);
    csms.answer(method, path, status, body);
  } else if (order == "transactions") {
    csms.set_transactions(array_items(rest));
  }
}

}  // namespace

int main() {
  FakeStations stations;
  stations.points.emplace("CP-1", fake_point("CP-1", "Dorvant", "DC-60", 2));
  dorvant::fakes::CsmsServer csms;
  add_station_routes(csms, stations);

  std::cout << csms.base_url() << std::endl;
  // The reporter and the order loop both write lines; one at a time, so none is torn.
  std::mutex out;
  std::atomic<bool> running{true};
  std::thread reporter([&] {
    std::size_t shown = 0;
    int streams = 0;
    while (running) {
      const auto requests = csms.requests();
      for (; shown < requests.size(); ++shown) {
        const auto& r = requests[shown];
        const std::lock_guard lock(out);
        std::cout << "REQUEST " << r.method << " " << r.target << " " << r.body << std::endl;
      }
      // "STREAM <n>" once the n-th event stream is open: an event pushed after it reaches it.
      for (const int open = csms.connections(); streams < open;) {
        const std::lock_guard lock(out);
        std::cout << "STREAM " << ++streams << std::endl;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Each order is acknowledged once it is in force ("ORDERED <n>", counted from 1), so a test
  // can wait for it before the page asks.
  std::string line;
  std::size_t taken = 0;
  while (std::getline(std::cin, line)) {
    obey(csms, line);
    const std::lock_guard lock(out);
    std::cout << "ORDERED " << ++taken << std::endl;
  }
  running = false;
  reporter.join();
  return 0;
}
