/*
 * Pairs each plain struct with a field list from which its JSON codec works. The order of names in
 * a field list, not the order of the struct's members, fixes both the written order and the
 * positions of the array form, so the two are kept alike. Larger replies nest smaller records by
 * value, which is why the inner ones are declared first. CsmsRemoteStartRequest stands apart: it
 * has no field list and is written by remote_start_body.
 */
#pragma once
// The charging service's REST records: the reply envelopes, login and health, charge points and
// connectors, configuration, transactions, ID tags, API keys, analytics and monitoring, with the
// request bodies the station sends. Every record reads from an object by key (unknown keys
// skipped, a repeated key or a missing required one refused) or from an array by position, and
// is written compactly in its declared order with none as null. Texts the service sends (status
// words, date-times) are carried unchanged; money is in hundredths of the currency unit, energy
// in watt-hours, except where a field says kWh.
//
//   auto page = types::read_json_text<PaginatedResponse<CsmsTransaction>>(body);
//   auto reply = types::read_json_text<ApiResponse<CommandResponse>>(body);
//   std::string out = types::write_json(reply->data->...);

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/types/record.hpp"

namespace dorvant::records {

// ---- Envelopes ----

// The envelope of nearly every reply: the service's own flag, the payload and an error text.
// The station never judges `success`: a payload present is a success.
template <class T>
struct ApiResponse {
  // Required and not nullable here, so a reply without it is refused even when the payload is
  // good.
  bool success = false;
  // An absent key and a null both end as none, so the two cannot be told apart after reading.
  std::optional<T> data;
  std::optional<std::string> error;
};
// The type_identity tag carries the type without an object of it, so T is deduced from the tag
// alone. Argument-dependent lookup finds this overload through ApiResponse's own namespace, so it
// has to stay in dorvant::records.
template <class T>
constexpr auto dorvant_record(std::type_identity<ApiResponse<T>>) {
  using Self = ApiResponse<T>;
  // The name is the same for every T. The field order gives the array form [success, data, error].
  return types::record_def<Self>("ApiResponse", types::field("success", &Self::success),
                                 types::field("data", &Self::data), types::field("error", &Self::error));
}

// One page of a long list (transactions, ID tags), sent bare.
template <class T>
struct PaginatedResponse {
  // Carries this page's elements only; nothing here compares its size with `limit` or `total`.
  std::vector<T> items;
  std::uint64_t total = 0;
  std::uint64_t page = 0;
  std::uint64_t limit = 0;
  std::uint64_t total_pages = 0;
};
// Same tag technique as for ApiResponse: a page of any record T gets its field list without a
// macro line for each T.
template <class T>
constexpr auto dorvant_record(std::type_identity<PaginatedResponse<T>>) {
  using Self = PaginatedResponse<T>;
  // The array form has the items first, then the four counters as total, page, limit, total_pages;
  // swapping two of these would go unnoticed by the compiler, since all four have one type.
  return types::record_def<Self>("PaginatedResponse", types::field("items", &Self::items),
                                 types::field("total", &Self::total), types::field("page", &Self::page),
                                 types::field("limit", &Self::limit), types::field("total_pages", &Self::total_pages));
}

// The answer to a station operation (force stop, reset, remote start ...).
struct CommandResponse {
  std::string status;
  std::optional<std::string> message;
};
// A status of "Accepted" without a message is written {"status":"Accepted","message":null}.
DORVANT_RECORD(CommandResponse, status, message)

// ---- Login and health ----

struct CsmsLoginRequest {
  std::string username;
  std::string password;
};
// The long macro form is needed because the password carries a secret mark; DORVANT_RECORD takes
// bare names and leaves no room for one.
DORVANT_RECORD_FIELDS(CsmsLoginRequest, DORVANT_FIELD(username), DORVANT_FIELD(password).secret())

struct LoginUser {
  std::string id;
  std::string username;
  std::string email;
  std::string role;
};
DORVANT_RECORD(LoginUser, id, username, email, role)

struct LoginData {
  std::string token;
  std::optional<std::string> token_type;
  std::optional<std::int64_t> expires_in;
  // Not optional, so login data without its user is refused as a whole, token included.
  LoginUser user;
};
DORVANT_RECORD_FIELDS(LoginData, DORVANT_FIELD(token).secret(), DORVANT_FIELD(token_type), DORVANT_FIELD(expires_in),
                      DORVANT_FIELD(user))

// The login reply: unlike ApiResponse, `success` too may be absent or null.
struct LoginApiResp {
  // Has three states, so `if (reply.success)` asks whether the flag was sent, not whether it is
  // true; the flag itself is `*reply.success`, to be read only after that test.
  std::optional<bool> success;
  std::optional<LoginData> data;
  std::optional<std::string> error;
};
DORVANT_RECORD(LoginApiResp, success, data, error)

struct CsmsComponentHealth {
  std::string status;
  // None means no figure was given, which is not the same as 0 ms.
  std::optional<std::uint64_t> latency_ms;
};
DORVANT_RECORD(CsmsComponentHealth, status, latency_ms)

// The reply of "/health", sent bare.
struct CsmsHealthResponse {
  std::string status;
  std::string version;
  std::uint64_t uptime_seconds = 0;
  // A required nested record: a health reply without `database` does not read, whatever its own
  // `status` says.
  CsmsComponentHealth database;
  std::uint32_t connected_charge_points = 0;
};
DORVANT_RECORD(CsmsHealthResponse, status, version, uptime_seconds, database, connected_charge_points)

// The station's own account of its link to the service; `last_check` is local time
// "%Y-%m-%d %H:%M:%S".
struct CsmsConnectionStatus {
  // A default-built value says not connected, with 0 points online and no check, version or error,
  // so it can be filled in as facts become known.
  bool connected = false;
  std::optional<std::string> server_version;
  std::uint32_t charge_points_online = 0;
  // The format has no zone or offset, so this text cannot be compared directly with the date-times
  // the service sends.
  std::optional<std::string> last_check;
  std::optional<std::string> error;
};
DORVANT_RECORD(CsmsConnectionStatus, connected, server_version, charge_points_online, last_check, error)

// ---- Charge points and connectors ----

struct CsmsConnector {
  // In the array form only position tells `id` from `connector_id`: [7,1,"Available",null,null]
  // gives id 7 and connector_id 1. These five elements are also the shortest array accepted.
  std::uint32_t id = 0;
  std::uint32_t connector_id = 0;
  std::string status;
  std::optional<std::string> error_code;
  std::optional<std::string> error_info;
  // First of the nine fields marked with_default. A value of 1250 is a price of 12.50 per kWh.
  std::optional<std::int64_t> price_per_kwh;  // hundredths of the currency unit
  std::optional<std::string> currency;
  // Also read from the key "total_energy_wh".
  std::optional<std::int64_t> total_energy_delivered_wh;
  // Also read from the key "total_amount"; hundredths of the currency unit, like the price.
  std::optional<std::int64_t> total_amount_billed;
  // Also read from the key "total_transaction_count".
  std::optional<std::int64_t> total_sessions;
  std::optional<std::int64_t> shift_energy_wh;
  std::optional<std::int64_t> shift_amount;
  // Only 32 bits wide, unlike the 64-bit `total_sessions`; mind the narrowing when assigning one
  // to the other.
  std::optional<std::int32_t> shift_transaction_count;
  std::optional<std::string> last_shift_reset;
};
// Fields 6 to 14 may be left off the end of the array form.
DORVANT_RECORD_FIELDS(CsmsConnector, DORVANT_FIELD(id), DORVANT_FIELD(connector_id), DORVANT_FIELD(status),
                      DORVANT_FIELD(error_code), DORVANT_FIELD(error_info), DORVANT_FIELD(price_per_kwh).with_default(),
                      DORVANT_FIELD(currency).with_default(),
                      DORVANT_FIELD(total_energy_delivered_wh).alias("total_energy_wh").with_default(),
                      DORVANT_FIELD(total_amount_billed).alias("total_amount").with_default(),
                      DORVANT_FIELD(total_sessions).alias("total_transaction_count").with_default(),
                      DORVANT_FIELD(shift_energy_wh).with_default(), DORVANT_FIELD(shift_amount).with_default(),
                      DORVANT_FIELD(shift_transaction_count).with_default(),
                      DORVANT_FIELD(last_shift_reset).with_default())

struct CsmsChargePoint {
  std::string id;
  std::string identity;
  std::optional<std::string> ocpp_version;
  std::optional<std::string> vendor;
  std::optional<std::string> model;
  std::optional<std::string> serial_number;
  std::optional<std::string> firmware_version;
  std::string status;
  bool is_online = false;
  // A point without connectors has an empty list, written [], never null.
  std::vector<CsmsConnector> connectors;
  std::optional<std::string> registered_at;
  std::optional<std::string> last_heartbeat;
};
// `status` stands eighth, after the five optional descriptions, so the array form must give a null
// for each description that is unset.
DORVANT_RECORD(CsmsChargePoint, id, identity, ocpp_version, vendor, model, serial_number, firmware_version, status,
               is_online, connectors, registered_at, last_heartbeat)

struct CsmsCreateChargePointRequest {
  std::string id;
  std::optional<std::string> vendor;
  std::optional<std::string> model;
  std::optional<std::string> serial_number;
  // Starts at 0 and nothing here refuses that value, so the caller has to set it.
  std::uint32_t num_connectors = 0;
};
// Unlike the remote-start body, this one sends an unset vendor, model or serial number as null.
DORVANT_RECORD(CsmsCreateChargePointRequest, id, vendor, model, serial_number, num_connectors)

struct CsmsConnectorPricingRequest {
  // Hundredths again: 1250 with currency "USD" means 12.50 USD per kWh.
  std::int64_t price_per_kwh = 0;
  std::string currency;
};
// Neither member is optional, so a change of price alone still sends the currency.
DORVANT_RECORD(CsmsConnectorPricingRequest, price_per_kwh, currency)

// ---- Configuration ----

struct CsmsConfigValue {
  std::string key;
  bool readonly = false;
  // None and an empty text stay distinct: null against "".
  std::optional<std::string> value;
};
DORVANT_RECORD(CsmsConfigValue, key, readonly, value)

struct CsmsConfigurationResponse {
  std::vector<CsmsConfigValue> configuration;
  // Bare key names, with no value or read-only flag beside them.
  std::vector<std::string> unknown_keys;
};
DORVANT_RECORD(CsmsConfigurationResponse, configuration, unknown_keys)

// ---- Transactions ----

// A transaction runs while `stopped_at` is none.
struct CsmsTransaction {
  // Signed 32-bit, the same type as CsmsRemoteStopRequest::transaction_id, so an id passes to a
  // stop request without conversion.
  std::int32_t id = 0;
  std::string charge_point_id;
  std::uint32_t connector_id = 0;
  std::string id_tag;
  std::int32_t meter_start = 0;
  std::optional<std::int32_t> meter_stop;
  // Carried as the service sent it. Nothing here derives it from the two meter readings or checks
  // it against them, so it may be none even when both are set.
  std::optional<std::int32_t> energy_consumed_wh;
  std::string status;
  std::string started_at;
  std::optional<std::string> stopped_at;
  std::optional<std::string> stop_reason;
  std::optional<std::int32_t> last_meter_value;
  // Power in watts, not energy; it must not be added to the watt-hour members.
  std::optional<double> current_power_w;
  std::optional<std::int32_t> current_soc;
  std::optional<std::string> last_meter_update;
  std::optional<std::string> limit_type;
  // Separately optional from `limit_type`, so a reader must test both: a limit type without a
  // value, or the reverse, still reads.
  std::optional<double> limit_value;
  std::optional<std::string> external_order_id;
};
// No field here is marked with_default, so the array form needs all 18 elements, with null in the
// place of each unset one.
DORVANT_RECORD(CsmsTransaction, id, charge_point_id, connector_id, id_tag, meter_start, meter_stop, energy_consumed_wh,
               status, started_at, stopped_at, stop_reason, last_meter_value, current_power_w, current_soc,
               last_meter_update, limit_type, limit_value, external_order_id)

struct CsmsTransactionStats {
  std::uint32_t total = 0;
  std::uint32_t active = 0;
  std::uint32_t completed = 0;
  // In kWh, while the totals of other records are in Wh: 12.5 here equals 12500 there.
  double total_energy_kwh = 0;
};
DORVANT_RECORD(CsmsTransactionStats, total, active, completed, total_energy_kwh)

// The remote-start body: `id_tag` always, every other member only when it has a value.
struct CsmsRemoteStartRequest {
  // A plain std::string, so an empty tag is possible and would be sent as "".
  std::string id_tag;
  std::optional<std::uint32_t> connector_id;
  std::optional<std::string> limit_type;
  std::optional<double> limit_value;
  std::optional<std::string> external_order_id;
};
// Use this instead of types::write_json for the request: the struct has no field list for a codec
// to follow.
std::string remote_start_body(const CsmsRemoteStartRequest& request);

// Goes through the ordinary codec, as it has no optional members to leave out: transaction 42 is
// written {"transaction_id":42}.
struct CsmsRemoteStopRequest {
  std::int32_t transaction_id = 0;
};
DORVANT_RECORD(CsmsRemoteStopRequest, transaction_id)

// ---- ID tags ----

struct CsmsIdTag {
  std::string id_tag;
  std::optional<std::string> parent_id_tag;
  // Separate from `is_active`; nothing here ties the two together, so neither may be worked out
  // from the other.
  std::string status;
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::optional<std::string> expiry_date;
  // None and 0 are different values, so test for presence before comparing.
  std::optional<std::int32_t> max_active_transactions;
  bool is_active = false;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> last_used_at;
};
DORVANT_RECORD(CsmsIdTag, id_tag, parent_id_tag, status, user_id, name, expiry_date, max_active_transactions, is_active,
               created_at, updated_at, last_used_at)

struct CsmsCreateIdTagRequest {
  // The only required member; each of the others may stay none.
  std::string id_tag;
  std::optional<std::string> parent_id_tag;
  std::optional<std::string> status;
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::optional<std::string> expiry_date;
  std::optional<std::int32_t> max_active_transactions;
};
// Unset members are sent as null, so a bare tag "A1" still produces all seven keys.
DORVANT_RECORD(CsmsCreateIdTagRequest, id_tag, parent_id_tag, status, user_id, name, expiry_date,
               max_active_transactions)

struct CsmsUpdateIdTagRequest {
  // The body does not name the tag being changed, as it has no `id_tag` member; the caller must
  // give that outside the body.
  std::optional<std::string> parent_id_tag;
  std::optional<std::string> status;
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::optional<std::string> expiry_date;
  std::optional<std::int32_t> max_active_transactions;
  // `if (request.is_active)` tests whether a value was given. To send false, assign false; leaving
  // it none sends null.
  std::optional<bool> is_active;
};
// Setting only `status` sends the other six members as null. None is the single way to leave a
// member unset, so this body has no separate forms for "leave unchanged" and "clear".
DORVANT_RECORD(CsmsUpdateIdTagRequest, parent_id_tag, status, user_id, name, expiry_date, max_active_transactions,
               is_active)

// ---- API keys ----

// A key as the service describes it; it never holds the key's text, only its prefix.
struct CsmsApiKey {
  std::string id;
  std::string name;
  std::string prefix;
  // A key without scopes has an empty list, written [].
  std::vector<std::string> scopes;
  bool is_active = false;
  std::string created_at;
  // A date-time text, whereas CsmsCreateApiKeyRequest asks for the lifetime as a number of days.
  std::optional<std::string> expires_at;
  std::optional<std::string> last_used_at;
};
DORVANT_RECORD(CsmsApiKey, id, name, prefix, scopes, is_active, created_at, expires_at, last_used_at)

struct CsmsCreateApiKeyRequest {
  std::string name;
  std::vector<std::string> scopes;
  // None is sent as null, which differs from asking for 0 days.
  std::optional<std::int64_t> expires_in_days;
};
DORVANT_RECORD(CsmsCreateApiKeyRequest, name, scopes, expires_in_days)

// The only record that carries a key's whole text.
struct CsmsCreatedApiKeyResponse {
  std::string key;
  // The descriptive part nests whole, so code that needs no key text can keep this member and drop
  // the rest.
  CsmsApiKey api_key;
};
// Only `key` carries the secret mark; `api_key` nests with its own field list.
DORVANT_RECORD_FIELDS(CsmsCreatedApiKeyResponse, DORVANT_FIELD(key).secret(), DORVANT_FIELD(api_key))

// ---- Analytics ----

struct CsmsAnalyticsSummary {
  // The three station counts arrive separately; nothing here checks that online and offline add up
  // to the total.
  std::uint32_t total_stations = 0;
  std::uint32_t stations_online = 0;
  std::uint32_t stations_offline = 0;
  std::uint32_t active_transactions = 0;
  std::uint32_t transactions_today = 0;
  // Hundredths of `currency`: 150000 means 1500.00.
  std::int64_t revenue_today = 0;
  std::int64_t revenue_month = 0;
  std::int64_t energy_today_wh = 0;
  std::int64_t energy_month_wh = 0;
  std::string currency;
};
// Revenue comes before energy and today before month; the four are of one type, so a swap here
// would compile and misplace the array form's values.
DORVANT_RECORD(CsmsAnalyticsSummary, total_stations, stations_online, stations_offline, active_transactions,
               transactions_today, revenue_today, revenue_month, energy_today_wh, energy_month_wh, currency)

struct CsmsRevenueBucket {
  // Kept as text and not parsed, so nothing here fixes its format.
  std::string period;
  std::int64_t revenue = 0;
  std::uint32_t transaction_count = 0;
};
DORVANT_RECORD(CsmsRevenueBucket, period, revenue, transaction_count)

struct CsmsRevenueData {
  std::string granularity;
  std::vector<CsmsRevenueBucket> buckets;
  // Sent by the service, not summed from `buckets`; the same holds for the energy total below.
  std::int64_t total_revenue = 0;
  // One currency for all the buckets, which carry none of their own.
  std::string currency;
};
DORVANT_RECORD(CsmsRevenueData, granularity, buckets, total_revenue, currency)

struct CsmsEnergyBucket {
  std::string period;
  // Whole watt-hours: 2500 is 2.5 kWh.
  std::int64_t energy_wh = 0;
  std::uint32_t transaction_count = 0;
};
DORVANT_RECORD(CsmsEnergyBucket, period, energy_wh, transaction_count)

struct CsmsEnergyData {
  std::string granularity;
  std::vector<CsmsEnergyBucket> buckets;
  std::int64_t total_energy_wh = 0;
};
// Mirrors CsmsRevenueData without a currency, so its array form has three elements instead of
// four.
DORVANT_RECORD(CsmsEnergyData, granularity, buckets, total_energy_wh)

struct CsmsPeakHourEntry {
  std::uint32_t hour = 0;
  std::uint32_t transaction_count = 0;
  std::int64_t energy_wh = 0;
};
DORVANT_RECORD(CsmsPeakHourEntry, hour, transaction_count, energy_wh)

struct CsmsPeakHoursData {
  std::vector<CsmsPeakHourEntry> hours;
  // Cannot be none, so a reply has to give a number even when `hours` is empty; look at `hours`
  // before relying on it.
  std::uint32_t busiest_hour = 0;
};
DORVANT_RECORD(CsmsPeakHoursData, hours, busiest_hour)

// ---- Monitoring ----

struct CsmsMonitoringStats {
  // Four independent counters; no relation between them is enforced here.
  std::uint32_t total = 0;
  std::uint32_t online = 0;
  std::uint32_t offline = 0;
  std::uint32_t stale = 0;
};
DORVANT_RECORD(CsmsMonitoringStats, total, online, offline, stale)

struct CsmsHeartbeatInfo {
  std::string charge_point_id;
  std::optional<std::string> last_heartbeat;
  // Separately optional from `last_heartbeat`; either can be set without the other.
  std::optional<std::string> last_seen;
  bool is_connected = false;
  std::string status;
  // 0 is a real figure, while none means that no figure was given; value_or(0) would merge the
  // two.
  std::optional<std::uint64_t> seconds_since_heartbeat;
};
DORVANT_RECORD(CsmsHeartbeatInfo, charge_point_id, last_heartbeat, last_seen, is_connected, status,
               seconds_since_heartbeat)

struct CsmsStationUptime {
  std::string charge_point_id;
  std::optional<std::string> vendor;
  std::optional<std::string> model;
  std::string status;
  bool is_connected = false;
  std::optional<std::string> last_heartbeat;
  std::optional<std::uint64_t> seconds_since_heartbeat;
  std::uint64_t total_transactions = 0;
  // Signed, while `total_transactions` is unsigned; convert one of them before mixing the two in
  // arithmetic.
  std::int64_t total_energy_wh = 0;
};
DORVANT_RECORD(CsmsStationUptime, charge_point_id, vendor, model, status, is_connected, last_heartbeat,
               seconds_since_heartbeat, total_transactions, total_energy_wh)

struct CsmsStationUptimeData {
  // The list sits in an object, so the written form is {"stations":[...]} and not a bare array.
  std::vector<CsmsStationUptime> stations;
};
DORVANT_RECORD(CsmsStationUptimeData, stations)

}  // namespace dorvant::records

// The codecs of these records are compiled once, in csms_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::CommandResponse);
// These lines stand outside the namespace, hence the fully qualified names.
DORVANT_RECORD_CODEC(dorvant::records::CsmsLoginRequest);
DORVANT_RECORD_CODEC(dorvant::records::LoginUser);
DORVANT_RECORD_CODEC(dorvant::records::LoginData);
DORVANT_RECORD_CODEC(dorvant::records::LoginApiResp);
DORVANT_RECORD_CODEC(dorvant::records::CsmsComponentHealth);
DORVANT_RECORD_CODEC(dorvant::records::CsmsHealthResponse);
DORVANT_RECORD_CODEC(dorvant::records::CsmsConnectionStatus);
DORVANT_RECORD_CODEC(dorvant::records::CsmsConnector);
DORVANT_RECORD_CODEC(dorvant::records::CsmsChargePoint);
DORVANT_RECORD_CODEC(dorvant::records::CsmsCreateChargePointRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsConnectorPricingRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsConfigValue);
DORVANT_RECORD_CODEC(dorvant::records::CsmsConfigurationResponse);
DORVANT_RECORD_CODEC(dorvant::records::CsmsTransaction);
DORVANT_RECORD_CODEC(dorvant::records::CsmsTransactionStats);
DORVANT_RECORD_CODEC(dorvant::records::CsmsRemoteStopRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsIdTag);
DORVANT_RECORD_CODEC(dorvant::records::CsmsCreateIdTagRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsUpdateIdTagRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsApiKey);
DORVANT_RECORD_CODEC(dorvant::records::CsmsCreateApiKeyRequest);
DORVANT_RECORD_CODEC(dorvant::records::CsmsCreatedApiKeyResponse);
DORVANT_RECORD_CODEC(dorvant::records::CsmsAnalyticsSummary);
DORVANT_RECORD_CODEC(dorvant::records::CsmsRevenueBucket);
DORVANT_RECORD_CODEC(dorvant::records::CsmsRevenueData);
DORVANT_RECORD_CODEC(dorvant::records::CsmsEnergyBucket);
DORVANT_RECORD_CODEC(dorvant::records::CsmsEnergyData);
DORVANT_RECORD_CODEC(dorvant::records::CsmsPeakHourEntry);
DORVANT_RECORD_CODEC(dorvant::records::CsmsPeakHoursData);
DORVANT_RECORD_CODEC(dorvant::records::CsmsMonitoringStats);
DORVANT_RECORD_CODEC(dorvant::records::CsmsHeartbeatInfo);
DORVANT_RECORD_CODEC(dorvant::records::CsmsStationUptime);
DORVANT_RECORD_CODEC(dorvant::records::CsmsStationUptimeData);
