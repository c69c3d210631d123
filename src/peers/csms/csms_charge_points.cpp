#include "peers/csms/csms_charge_points.hpp"

#include "shared/types/json_writer.hpp"

namespace dorvant::csms {

namespace {

// A compact JSON object written by `fill`.
template <class Fill>
std::string charge_point_body(Fill fill) {
  std::string out;
  types::JsonWriter w(out);
  w.begin_object();
  fill(w);
  w.end_object();
  return out;
}

}  // namespace

ChargePointOperation clear_cache_operation() { return {"clear-cache", std::nullopt}; }

ChargePointOperation change_availability_operation(std::uint32_t connector_id, std::string_view type) {
  return {"change-availability", charge_point_body([&](types::JsonWriter& w) {
            w.key("connector_id");
            w.integer(static_cast<std::uint64_t>(connector_id));
            w.key("type");
            w.string(type);
          })};
}

ChargePointOperation trigger_message_operation(std::string_view message, std::optional<std::uint32_t> connector_id) {
  return {"trigger-message", charge_point_body([&](types::JsonWriter& w) {
            if (connector_id) {
              w.key("connector_id");
              w.integer(static_cast<std::uint64_t>(*connector_id));
            }
            w.key("message");
            w.string(message);
          })};
}

ChargePointOperation unlock_connector_operation(std::uint32_t connector_id) {
  return {"unlock-connector", charge_point_body([&](types::JsonWriter& w) {
            w.key("connector_id");
            w.integer(static_cast<std::uint64_t>(connector_id));
          })};
}

ChargePointOperation reset_operation(std::string_view type) {
  return {"reset", charge_point_body([&](types::JsonWriter& w) {
            w.key("type");
            w.string(type);
          })};
}

std::string charge_point_path(std::string_view id) { return "/api/v1/charge-points/" + path_segment(id); }

CsmsResult<records::ApiResponse<records::CsmsChargePoint>> create_charge_point(
    const CsmsClient& client, const records::CsmsCreateChargePointRequest& request) {
  return client.post<records::ApiResponse<records::CsmsChargePoint>>("/api/v1/charge-points",
                                                                     types::write_json(request));
}

CsmsResult<void> delete_charge_point(const CsmsClient& client, std::string_view id) {
  return client.remove(charge_point_path(id));
}

CsmsResult<records::ApiResponse<records::CsmsConnector>> put_connector_pricing(
    const CsmsClient& client, std::string_view id, std::uint32_t connector,
    const records::CsmsConnectorPricingRequest& pricing) {
  return client.put<records::ApiResponse<records::CsmsConnector>>(
      charge_point_path(id) + "/connectors/" + std::to_string(connector) + "/pricing", types::write_json(pricing));
}

CsmsResult<records::ApiResponse<records::CommandResponse>> charge_point_operation(
    const CsmsClient& client, std::string_view id, const ChargePointOperation& operation) {
  return client.post<records::ApiResponse<records::CommandResponse>>(
      charge_point_path(id) + "/" + std::string(operation.action), operation.body);
}

CsmsResult<records::ApiResponse<records::CsmsConfigurationResponse>> get_configuration(
    const CsmsClient& client, std::string_view id, const std::vector<std::string>& keys) {
  QueryPairs query;
  query.reserve(keys.size());
  for (const auto& key : keys) query.emplace_back("keys", key);
  return client.get<records::ApiResponse<records::CsmsConfigurationResponse>>(charge_point_path(id) + "/configuration",
                                                                              query);
}

CsmsResult<records::ApiResponse<records::CommandResponse>> change_configuration(const CsmsClient& client,
                                                                                std::string_view id,
                                                                                std::string_view key,
                                                                                std::string_view value) {
  return client.put<records::ApiResponse<records::CommandResponse>>(charge_point_path(id) + "/configuration",
                                                                    charge_point_body([&](types::JsonWriter& w) {
                                                                      w.key("key");
                                                                      w.string(key);
                                                                      w.key("value");
                                                                      w.string(value);
                                                                    }));
}

CsmsResult<records::ApiResponse<std::string>> reset_all_shifts(const CsmsClient& client) {
  return client.post<records::ApiResponse<std::string>>("/api/v1/charge-points/reset-all-shifts");
}

}  // namespace dorvant::csms
