#pragma once
// The charging-service operations the till's EV screens call: remote start and stop, the forced
// stop, the transaction queries, the authorisation tags, the API keys, the analytics and the live
// monitoring. Each takes a copy of the connected client (null: none connected), sends its request
// and settles the answer into what the page receives: the JSON the call resolves with, or the one
// text it is rejected with. Nothing is stored on the till.
//
//   auto outcome = usecases::csms_transaction_stats(csms->client(), "CP-1");
//   return outcome ? resolve_json(*outcome) : reject_text(outcome.error().text());
//
// The settling rules: a transport, status or decoding failure gives the client's text; an answer
// whose envelope holds data resolves with the data alone (the service's `success` is never
// judged); an envelope without data gives the operation's fixed text (the envelope's own error
// text only where the remote start and stops say so).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "peers/csms/csms_client.hpp"
#include "records/csms_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"

namespace dorvant::usecases {

// The JSON to resolve with, or the refusal: General, whose text the page receives byte for byte
// as the rejection (`error().text()`).
using CsmsOutcome = types::Result<std::string>;
using CsmsClientCopy = std::shared_ptr<const csms::CsmsClient>;

inline constexpr std::string_view kCsmsNotConnected = "CSMS клиент не подключён. Проверьте настройки.";

// The refusal of a charging-service call with the text the page is rejected with.
inline std::unexpected<types::AppError> csms_refusal(std::string text) {
  return std::unexpected(types::AppError::General(std::move(text)));
}

// ---- Remote control ----

// The service's status text as a JSON string (three attempts).
CsmsOutcome csms_remote_start(const CsmsClientCopy& client, std::string_view charge_point,
                              const records::CsmsRemoteStartRequest& request, types::Sleeper& sleeper);
CsmsOutcome csms_remote_stop(const CsmsClientCopy& client, std::string_view charge_point, std::int32_t transaction_id,
                             types::Sleeper& sleeper);
// The whole CommandResponse (one attempt).
CsmsOutcome csms_force_stop(const CsmsClientCopy& client, std::int32_t transaction_id);

// ---- Transactions ----

CsmsOutcome csms_transaction_stats(const CsmsClientCopy& client, std::string_view charge_point);
// An envelope without data is an empty list.
CsmsOutcome csms_active_transactions(const CsmsClientCopy& client, std::string_view charge_point);
// The page's items (page 1 and 50 a page unless given).
CsmsOutcome csms_transactions(const CsmsClientCopy& client, std::optional<std::uint64_t> page,
                              std::optional<std::uint64_t> limit);

// ---- Authorisation tags ----

CsmsOutcome csms_list_id_tags(const CsmsClientCopy& client, std::optional<std::uint64_t> page,
                              std::optional<std::uint64_t> limit);
CsmsOutcome csms_get_id_tag(const CsmsClientCopy& client, std::string_view id_tag);
CsmsOutcome csms_create_id_tag(const CsmsClientCopy& client, const records::CsmsCreateIdTagRequest& request);
CsmsOutcome csms_update_id_tag(const CsmsClientCopy& client, std::string_view id_tag,
                               const records::CsmsUpdateIdTagRequest& request);
// "ok" as a JSON string.
CsmsOutcome csms_delete_id_tag(const CsmsClientCopy& client, std::string_view id_tag);
CsmsOutcome csms_block_id_tag(const CsmsClientCopy& client, std::string_view id_tag, bool block);

// ---- API keys ----

CsmsOutcome csms_list_api_keys(const CsmsClientCopy& client);
// The created key with its whole text: it is answered once and neither logged nor kept.
CsmsOutcome csms_create_api_key(const CsmsClientCopy& client, const records::CsmsCreateApiKeyRequest& request);
CsmsOutcome csms_revoke_api_key(const CsmsClientCopy& client, std::string_view id);

// ---- Analytics and monitoring ----

enum class CsmsAnalyticsReport { StationUptime, PeakHours, Energy, Revenue, Summary };
// `granularity` is sent by energy and revenue, `days` by peak hours, energy and revenue.
CsmsOutcome csms_analytics(const CsmsClientCopy& client, CsmsAnalyticsReport report,
                           const std::optional<std::string>& granularity, std::optional<std::uint32_t> days);
CsmsOutcome csms_monitoring_stats(const CsmsClientCopy& client);
CsmsOutcome csms_monitoring_heartbeats(const CsmsClientCopy& client);

}  // namespace dorvant::usecases
