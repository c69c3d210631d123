/*
 * Turns each charging-service request into one outcome for the page: a JSON text or a refusal
 * text. Every operation first refuses when the client pointer is null, because the request
 * dereferences it, then sends the request and hands the reply to a settling helper or settles it
 * in place. The helpers differ in what they do with an answer that arrived without data. No state
 * is kept between calls, so the operations can be called in any order.
 */
#include "usecases/ev/csms_operations.hpp"

#include <vector>

#include "peers/csms/csms_analytics.hpp"
#include "peers/csms/csms_api_keys.hpp"
#include "peers/csms/csms_id_tags.hpp"
#include "peers/csms/csms_transactions.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::usecases {

namespace {

using csms::CsmsError;

// Shared by all the operations, so a missing connection reads the same on every screen.
CsmsOutcome csms_not_connected() { return csms_refusal(std::string(kCsmsNotConnected)); }

// The data of an answer as JSON, else `missing`; a failure gives its text.
template <class T>
CsmsOutcome csms_data_or(const std::expected<records::ApiResponse<T>, CsmsError>& reply, std::string_view missing) {
  // The order matters: the reply must hold an envelope before its data can be looked at, and the
  // data must be present before it is dereferenced.
  if (!reply) return csms_refusal(reply.error().display());
  if (!reply->data) return csms_refusal(std::string(missing));
  return types::write_json(*reply->data);
}

// An answer without data: its own error text when it has one, else `missing`.
template <class T>
std::string csms_error_or(const records::ApiResponse<T>& reply, std::string_view missing) {
  // Only called once the envelope is known to hold no data. An error that is present but empty is
  // still returned as it is; the fixed text stands in only for an absent one.
  return reply.error ? *reply.error : std::string(missing);
}

// The status text of a command's answer as a JSON string.
CsmsOutcome csms_command_status(const std::expected<records::ApiResponse<records::CommandResponse>, CsmsError>& reply) {
  // Two kinds of failure end here: no usable answer at all, which gives the client's text, and an
  // answer without data, which gives the service's own error if it sent one.
  if (!reply) return csms_refusal(reply.error().display());
  if (!reply->data) return csms_refusal(csms_error_or(*reply, "Неизвестная ошибка"));
  // Only the status field is written, so a status of Accepted reaches the page as that word in
  // JSON quotes, not as an object. A status that means a refusal by the charge point also
  // resolves; the page has to read the word.
  return types::write_json(reply->data->status);
}

// For calls whose success carries no data: there is nothing to unwrap, so a fixed JSON value
// stands for it.
CsmsOutcome csms_ok_or(const std::expected<void, CsmsError>& done) {
  if (!done) return csms_refusal(done.error().display());
  // The quotes are part of the text: the page parses the outcome as JSON, and a bare ok would not
  // parse.
  return std::string(R"("ok")");
}

// Pages are counted from 1 here, so a call without page and limit asks for page 1 with 50 items.
constexpr std::uint64_t kCsmsFirstPage = 1;
constexpr std::uint64_t kCsmsPageSize = 50;

}  // namespace

CsmsOutcome csms_remote_start(const CsmsClientCopy& client, std::string_view charge_point,
                              const records::CsmsRemoteStartRequest& request, types::Sleeper& sleeper) {
  if (!client) return csms_not_connected();
  // The sleeper is passed on for the waits between attempts, so a caller can supply its own in
  // place of real time.
  return csms_command_status(client->remote_start(charge_point, request, sleeper));
}

CsmsOutcome csms_remote_stop(const CsmsClientCopy& client, std::string_view charge_point, std::int32_t transaction_id,
                             types::Sleeper& sleeper) {
  if (!client) return csms_not_connected();
  return csms_command_status(client->remote_stop(charge_point, transaction_id, sleeper));
}

CsmsOutcome csms_force_stop(const CsmsClientCopy& client, std::int32_t transaction_id) {
  if (!client) return csms_not_connected();
  const auto reply = client->force_stop(transaction_id);
  if (!reply) return csms_refusal(reply.error().display());
  // Without data the envelope's own error wins over the fixed text, unlike in the queries that go
  // through csms_data_or.
  if (!reply->data) return csms_refusal(csms_error_or(*reply, "Не удалось принудительно остановить транзакцию"));
  // The whole data object is written, where the remote stop gives its status word alone.
  return types::write_json(*reply->data);
}

CsmsOutcome csms_transaction_stats(const CsmsClientCopy& client, std::string_view charge_point) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::charge_point_transaction_stats(*client, charge_point),
                      "Не удалось получить статистику транзакций");
}

CsmsOutcome csms_active_transactions(const CsmsClientCopy& client, std::string_view charge_point) {
  if (!client) return csms_not_connected();
  const auto reply = csms::charge_point_active_transactions(*client, charge_point);
  if (!reply) return csms_refusal(reply.error().display());
  // Absent data becomes an empty vector and so the JSON text [], which lets the page treat no
  // charging sessions as a normal answer. A transport failure has already been refused above and
  // is not mistaken for an empty list.
  return types::write_json(reply->data.value_or(std::vector<records::CsmsTransaction>{}));
}

CsmsOutcome csms_transactions(const CsmsClientCopy& client, std::optional<std::uint64_t> page,
                              std::optional<std::uint64_t> limit) {
  if (!client) return csms_not_connected();
  // Each default applies by itself: page 3 with no limit asks for page 3 of 50 items. A given 0 is
  // passed on unchanged, since only an absent value is replaced.
  const auto reply = client->transactions_page(page.value_or(kCsmsFirstPage), limit.value_or(kCsmsPageSize));
  if (!reply) return csms_refusal(reply.error().display());
  // The items go out as a bare list; other fields of the page reply are not passed on.
  return types::write_json(reply->items);
}

CsmsOutcome csms_list_id_tags(const CsmsClientCopy& client, std::optional<std::uint64_t> page,
                              std::optional<std::uint64_t> limit) {
  if (!client) return csms_not_connected();
  // Here the optional values are handed over as they came, so the defaults above are not applied
  // to the tag list.
  const auto reply = csms::list_id_tags(*client, page, limit);
  if (!reply) return csms_refusal(reply.error().display());
  return types::write_json(reply->items);
}

CsmsOutcome csms_get_id_tag(const CsmsClientCopy& client, std::string_view id_tag) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::get_id_tag(*client, id_tag), "ID Tag не найден");
}

CsmsOutcome csms_create_id_tag(const CsmsClientCopy& client, const records::CsmsCreateIdTagRequest& request) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::create_id_tag(*client, request), "Не удалось создать ID Tag");
}

CsmsOutcome csms_update_id_tag(const CsmsClientCopy& client, std::string_view id_tag,
                               const records::CsmsUpdateIdTagRequest& request) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::update_id_tag(*client, id_tag, request), "Не удалось обновить ID Tag");
}

CsmsOutcome csms_delete_id_tag(const CsmsClientCopy& client, std::string_view id_tag) {
  if (!client) return csms_not_connected();
  return csms_ok_or(csms::delete_id_tag(*client, id_tag));
}

CsmsOutcome csms_block_id_tag(const CsmsClientCopy& client, std::string_view id_tag, bool block) {
  if (!client) return csms_not_connected();
  // One flag picks both the action sent and the refusal text; they must change together, or a
  // failed unblock would be reported as a failed block.
  return csms_data_or(
      csms::id_tag_action(*client, id_tag, block ? csms::IdTagAction::Block : csms::IdTagAction::Unblock),
      block ? "Не удалось заблокировать ID Tag" : "Не удалось разблокировать ID Tag");
}

CsmsOutcome csms_list_api_keys(const CsmsClientCopy& client) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::list_api_keys(*client), "Не удалось получить список API ключей");
}

CsmsOutcome csms_create_api_key(const CsmsClientCopy& client, const records::CsmsCreateApiKeyRequest& request) {
  if (!client) return csms_not_connected();
  // The outcome holds the new key in plain text, so callers must not log it.
  return csms_data_or(csms::create_api_key(*client, request), "Не удалось создать API ключ");
}

CsmsOutcome csms_revoke_api_key(const CsmsClientCopy& client, std::string_view id) {
  if (!client) return csms_not_connected();
  return csms_ok_or(csms::revoke_api_key(*client, id));
}

CsmsOutcome csms_analytics(const CsmsClientCopy& client, CsmsAnalyticsReport report,
                           const std::optional<std::string>& granularity, std::optional<std::uint32_t> days) {
  if (!client) return csms_not_connected();
  // Each report passes on only the filters it uses; the others are ignored without an error. With
  // days set to 7, peak hours receives 7 while station uptime receives nothing.
  switch (report) {
    case CsmsAnalyticsReport::StationUptime:
      return csms_data_or(csms::analytics_station_uptime(*client), "Не удалось получить данные аптайма");
    case CsmsAnalyticsReport::PeakHours:
      return csms_data_or(csms::analytics_peak_hours(*client, days), "Не удалось получить данные пиковых часов");
    case CsmsAnalyticsReport::Energy:
      return csms_data_or(csms::analytics_energy(*client, granularity, days), "Не удалось получить данные энергии");
    case CsmsAnalyticsReport::Revenue:
      return csms_data_or(csms::analytics_revenue(*client, granularity, days), "Не удалось получить данные выручки");
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case CsmsAnalyticsReport::Summary:
      break;
  }
  return csms_data_or(csms::analytics_summary(*client), "Не удалось получить аналитику");
}

CsmsOutcome csms_monitoring_stats(const CsmsClientCopy& client) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::monitoring_stats(*client), "Не удалось получить статистику мониторинга");
}

CsmsOutcome csms_monitoring_heartbeats(const CsmsClientCopy& client) {
  if (!client) return csms_not_connected();
  return csms_data_or(csms::monitoring_heartbeats(*client), "Не удалось получить данные heartbeat");
}

}  // namespace dorvant::usecases
