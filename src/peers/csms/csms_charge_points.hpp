#pragma once
// The charging service's charge points as the station manages them: register, delete, price a
// connector, the station operations (clear cache, availability, trigger a message, unlock, reset),
// the configuration keys and the reset of every connector's shift counters. Each text id is one
// percent-encoded path segment; each request is sent once.
//
//   auto made = csms::create_charge_point(client, {.id = "CP-7", .num_connectors = 2});
//   auto done = csms::charge_point_operation(client, "CP-7", csms::unlock_connector_body(1));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/csms/csms_client.hpp"

namespace dorvant::csms {

// A station operation: the path's last segment under /api/v1/charge-points/<id>/ and its body
// (none for clear-cache). Bodies are written with their members in ascending name order.
struct ChargePointOperation {
  std::string_view action;
  std::optional<std::string> body;
};
ChargePointOperation clear_cache_operation();
ChargePointOperation change_availability_operation(std::uint32_t connector_id, std::string_view type);
ChargePointOperation trigger_message_operation(std::string_view message, std::optional<std::uint32_t> connector_id);
ChargePointOperation unlock_connector_operation(std::uint32_t connector_id);
ChargePointOperation reset_operation(std::string_view type);

// "/api/v1/charge-points/<id as one segment>".
std::string charge_point_path(std::string_view id);

// POST /api/v1/charge-points with the whole creation record (absent texts as null).
CsmsResult<records::ApiResponse<records::CsmsChargePoint>> create_charge_point(
    const CsmsClient& client, const records::CsmsCreateChargePointRequest& request);
// DELETE /api/v1/charge-points/<id>: any 2xx is done.
CsmsResult<void> delete_charge_point(const CsmsClient& client, std::string_view id);
// PUT .../connectors/<n>/pricing; the service's connector (or null) as it answered.
CsmsResult<records::ApiResponse<records::CsmsConnector>> put_connector_pricing(
    const CsmsClient& client, std::string_view id, std::uint32_t connector,
    const records::CsmsConnectorPricingRequest& pricing);
// POST .../<action> with the operation's body.
CsmsResult<records::ApiResponse<records::CommandResponse>> charge_point_operation(
    const CsmsClient& client, std::string_view id, const ChargePointOperation& operation);
// GET .../configuration, one "keys" query pair per key in order (no query for none).
CsmsResult<records::ApiResponse<records::CsmsConfigurationResponse>> get_configuration(
    const CsmsClient& client, std::string_view id, const std::vector<std::string>& keys);
// PUT .../configuration {"key","value"}.
CsmsResult<records::ApiResponse<records::CommandResponse>> change_configuration(const CsmsClient& client,
                                                                                std::string_view id,
                                                                                std::string_view key,
                                                                                std::string_view value);
// POST /api/v1/charge-points/reset-all-shifts, no body; the envelope's data is a text or null.
CsmsResult<records::ApiResponse<std::string>> reset_all_shifts(const CsmsClient& client);

}  // namespace dorvant::csms
