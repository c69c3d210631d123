// What the charging-service commands put on the wire, read from the fake service's request log:
// every id stays in the one path segment it names, hostile or not, an empty one is refused
// before anything is sent, and a POST without a body carries no Content-Type while one with a
// JSON body says so.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "commands/ev/csms_session_commands.hpp"
#include "commands/ev/csms_station_commands.hpp"
#include "fakes/csms_server.hpp"
#include "peers/csms/csms_client.hpp"
#include "src/commands/ev/csms_command_test.hpp"
#include "usecases/ev/csms_connection.hpp"

namespace dorvant::commands {
namespace {

// Both command families against the fake service, as a manager.
class CsmsWireForm : public testing::CsmsCommandTest {
 protected:
  CsmsWireForm() {
    register_csms_station_commands(router_);
    register_csms_session_commands(router_);
    usecases::csms_connection(station_.app())
        ->store(std::make_shared<const csms::CsmsClient>(csms::CsmsClient::with_api_key(csms_.base_url(), "key-1")),
                nullptr);
    log_in_as({records::RoleType::Manager});
  }

  fakes::CsmsServer csms_;
};

std::vector<std::string> wire_segments(std::string_view path) {
  std::vector<std::string> out;
  path.remove_prefix(1);
  while (true) {
    const auto slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

// %XX back to its byte; a malformed escape stays as it is.
std::string wire_decoded(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto hex = i + 2 < segment.size() ? std::string(segment.substr(i + 1, 2)) : std::string();
    if (segment[i] == '%' && hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
        std::isxdigit(static_cast<unsigned char>(hex[1]))) {
      out += static_cast<char>(std::stoi(hex, nullptr, 16));
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

// A command whose path names an id: its arguments around the id (as a JSON text), the method and
// the path around the id.
struct IdPathCall {
  const char* name;
  const char* args_head;  // before the id's JSON string
  const char* args_tail;
  const char* method;
  const char* path_head;  // up to the id's segment, "/" included
  const char* path_tail;  // after it ("" for none)
};

TEST_F(CsmsWireForm, NoIdLeavesItsPathSegment) {
  const std::vector<IdPathCall> calls = {
      {"csms_get_charge_point", R"({"chargePointId":)", "}", "GET", "/api/v1/charge-points/", ""},
      {"csms_delete_charge_point", R"({"chargePointId":)", "}", "DELETE", "/api/v1/charge-points/", ""},
      {"csms_update_connector_pricing", R"({"chargePointId":)", R"(,"connectorId":1,"pricePerKwh":1,"currency":"UZS"})",
       "PUT", "/api/v1/charge-points/", "/connectors/1/pricing"},
      {"csms_clear_cache", R"({"chargePointId":)", "}", "POST", "/api/v1/charge-points/", "/clear-cache"},
      {"csms_change_availability", R"({"chargePointId":)", R"(,"connectorId":1,"availabilityType":"Operative"})",
       "POST", "/api/v1/charge-points/", "/change-availability"},
      {"csms_trigger_message", R"({"chargePointId":)", R"(,"message":"Heartbeat"})", "POST", "/api/v1/charge-points/",
       "/trigger-message"},
      {"csms_unlock_connector", R"({"chargePointId":)", R"(,"connectorId":1})", "POST", "/api/v1/charge-points/",
       "/unlock-connector"},
      {"csms_reset_charge_point", R"({"chargePointId":)", R"(,"resetType":"Soft"})", "POST", "/api/v1/charge-points/",
       "/reset"},
      {"csms_get_configuration", R"({"chargePointId":)", "}", "GET", "/api/v1/charge-points/", "/configuration"},
      {"csms_change_configuration", R"({"chargePointId":)", R"(,"key":"K","value":"v"})", "PUT",
       "/api/v1/charge-points/", "/configuration"},
      {"csms_remote_start", R"({"chargePointId":)", R"(,"idTag":"T1"})", "POST", "/api/v1/charge-points/",
       "/remote-start"},
      {"csms_remote_stop", R"({"chargePointId":)", R"(,"transactionId":7})", "POST", "/api/v1/charge-points/",
       "/remote-stop"},
      {"csms_get_transaction_stats", R"({"chargePointId":)", "}", "GET", "/api/v1/charge-points/",
       "/transactions/stats"},
      {"csms_get_active_transactions", R"({"chargePointId":)", "}", "GET", "/api/v1/charge-points/",
       "/transactions/active"},
      {"csms_get_id_tag", R"({"idTag":)", "}", "GET", "/api/v1/id-tags/", ""},
      {"csms_update_id_tag", R"({"idTag":)", R"(,"request":{}})", "PUT", "/api/v1/id-tags/", ""},
      {"csms_delete_id_tag", R"({"idTag":)", "}", "DELETE", "/api/v1/id-tags/", ""},
      {"csms_block_id_tag", R"({"idTag":)", "}", "POST", "/api/v1/id-tags/", "/block"},
      {"csms_unblock_id_tag", R"({"idTag":)", "}", "POST", "/api/v1/id-tags/", "/unblock"},
      {"csms_revoke_api_key", R"({"id":)", "}", "DELETE", "/api/v1/api-keys/", ""},
  };
  // Dot segments first; then texts that hold dots, slashes, escapes and URL delimiters.
  const std::vector<std::string> ids = {".",   "..",    "...", "%2E",  "%2e%2E", "../x", "a/../b",
                                        "./.", "../..", "?x",  "#top", "a b",    "ü",    "CP-1"};
  for (const auto& call_row : calls) {
    for (const auto& id : ids) {
      SCOPED_TRACE(std::string(call_row.name) + " " + id);
      const auto before = csms_.requests().size();
      const auto args = std::string(call_row.args_head) + types::write_json(types::Json(id)) + call_row.args_tail;
      (void)call(call_row.name, args);  // the service's answer does not matter here
      const auto requests = csms_.requests();
      ASSERT_GT(requests.size(), before) << "nothing was sent";
      for (auto at = before; at < requests.size(); ++at) {
        const auto& sent = requests[at];
        EXPECT_EQ(sent.method, call_row.method);
        const auto path = sent.target.substr(0, sent.target.find('?'));
        const auto expected = wire_segments(std::string(call_row.path_head) + "ID" + call_row.path_tail);
        const auto got = wire_segments(path);
        ASSERT_EQ(got.size(), expected.size()) << sent.target;
        for (std::size_t s = 0; s < got.size(); ++s) {
          if (expected[s] == "ID") {
            EXPECT_EQ(wire_decoded(got[s]), id) << sent.target;
            EXPECT_NE(got[s], ".") << sent.target;
            EXPECT_NE(got[s], "..") << sent.target;
          } else {
            EXPECT_EQ(got[s], expected[s]) << sent.target;
          }
        }
      }
    }
  }
  // An empty id would leave its segment empty and address the collection itself (before, the
  // id-less charge-point read asked for /api/v1/charge-points/): refused before anything is sent.
  for (const auto& call_row : calls) {
    SCOPED_TRACE(std::string(call_row.name) + " with an empty id");
    const auto before = csms_.requests().size();
    const auto reply = call(call_row.name, std::string(call_row.args_head) + R"("")" + call_row.args_tail);
    const auto requests = csms_.requests();
    EXPECT_EQ(requests.size(), before) << "sent: " << requests.back().method << " " << requests.back().target;
    const std::string_view head(call_row.path_head);
    const std::string words = head == "/api/v1/id-tags/"    ? "the ID tag"
                              : head == "/api/v1/api-keys/" ? "the API key id"
                                                            : "the charge point id";
    EXPECT_EQ(outcome(reply), "rejected: \"HTTP request failed: " + words + " is empty; nothing was sent\"")
        << reply.json;
  }
}

TEST_F(CsmsWireForm, APostWithoutABodyCarriesNoContentType) {
  struct BodyCall {
    const char* name;
    const char* args;
    const char* path;
    bool has_body;
  };
  const std::vector<BodyCall> calls = {
      {"csms_force_stop_transaction", R"({"transactionId":7})", "/api/v1/transactions/7/force-stop", false},
      {"csms_clear_cache", R"({"chargePointId":"CP-1"})", "/api/v1/charge-points/CP-1/clear-cache", false},
      {"csms_block_id_tag", R"({"idTag":"T1"})", "/api/v1/id-tags/T1/block", false},
      {"csms_unblock_id_tag", R"({"idTag":"T1"})", "/api/v1/id-tags/T1/unblock", false},
      {"csms_reset_ev_shifts", "{}", "/api/v1/charge-points/reset-all-shifts", false},
      {"csms_remote_stop", R"({"chargePointId":"CP-1","transactionId":7})", "/api/v1/charge-points/CP-1/remote-stop",
       true},
      {"csms_reset_charge_point", R"({"chargePointId":"CP-1","resetType":"Soft"})", "/api/v1/charge-points/CP-1/reset",
       true},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    (void)call(c.name, c.args);
    const auto sent = csms_.requests_to("POST", c.path);
    ASSERT_FALSE(sent.empty());
    if (c.has_body) {
      EXPECT_EQ(sent.back().content_type.value_or("none"), "application/json");
      EXPECT_FALSE(sent.back().body.empty());
    } else {
      EXPECT_FALSE(sent.back().content_type) << *sent.back().content_type;
      EXPECT_TRUE(sent.back().body.empty()) << sent.back().body;
    }
  }
}

}  // namespace
}  // namespace dorvant::commands
