// dorvant-csms-server: the fake charging service as a program with charge points of its own, for
// the browser run of the charge-point screens.
//
//   dorvant-csms-server
//
// The first line on standard output is the service's base URL. It starts with one charge point,
// "CP-1" (online, OCPP 1.6, connectors 1 and 2 Available, connector 1 priced 1500.00 UZS/kWh,
// a few configuration keys); charge points are registered, read, listed and deleted, connector
// prices set, station operations answered "Accepted" and configuration keys changed, as the till
// asks; the service's login takes "csms-admin" / "csms-pw". A test reads the service's state with
// the same GETs. The program ends when standard input closes.

#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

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

}  // namespace

int main() {
  FakeStations stations;
  stations.points.emplace("CP-1", fake_point("CP-1", "Dorvant", "DC-60", 2));
  dorvant::fakes::CsmsServer csms;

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

  std::cout << csms.base_url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
