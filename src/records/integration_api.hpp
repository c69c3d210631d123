#pragma once
// The bodies of the Integration API (version 1.1): the source block every request carries, the
// login, ping and error records, the events batch with its results, and reconciliation. Request
// records are written compact in declared order; answer records read from an object by name or
// from an array by position, members with a default may be left out (and may end an array).
//
//   POST /v1/login      LoginRequest      -> LoginInfo
//   GET  /v1/ping                          -> PingInfo
//   POST /v1/events     EventsRequest     -> EventsResponse
//   POST /v1/reconcile  ReconcileRequest  -> ReconcileResponse
//   any non-2xx answer                     -> ErrorBody (all three members empty when unreadable)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/integration_document.hpp"
#include "shared/types/record.hpp"
#include "shared/types/record_enum.hpp"

namespace dorvant::records {

// The application version every source block names.
inline constexpr std::string_view kIntegrationAppVersion = "0.5.6";

struct SourceCompany {
  std::string id;
  std::string name;
  std::optional<std::string> tax_id;
};
DORVANT_RECORD(SourceCompany, id, name, tax_id)

struct SourceDevice {
  std::string id;
  std::string name;
  std::optional<std::string> cloud_id;
};
DORVANT_RECORD(SourceDevice, id, name, cloud_id)

// Who sends a request: company, department (station), this till and the program version.
struct EventSource {
  std::optional<SourceCompany> company;
  std::optional<Ref> department;
  SourceDevice device;
  std::string app_version;
};
DORVANT_RECORD(EventSource, company, department, device, app_version)

// The login body; the password travels in clear inside TLS and is masked in the diagnostic form.
struct LoginRequest {
  std::string login;
  std::string password;
  EventSource source;
};
DORVANT_RECORD_FIELDS(LoginRequest, DORVANT_FIELD(login), DORVANT_FIELD(password).secret(), DORVANT_FIELD(source))

struct LoginInfo {
  std::string access_token;
  std::optional<std::int64_t> expires_in;
  std::optional<std::string> expires_at;
};
DORVANT_RECORD_FIELDS(LoginInfo, DORVANT_FIELD(access_token).secret(), DORVANT_FIELD(expires_in).with_default(),
                      DORVANT_FIELD(expires_at).with_default())

struct PingInfo {
  std::string api;
  std::vector<std::string> api_versions;
  std::optional<std::string> server_time;
  std::vector<std::string> capabilities;
};
DORVANT_RECORD_FIELDS(PingInfo, DORVANT_FIELD(api).with_default(), DORVANT_FIELD(api_versions).with_default(),
                      DORVANT_FIELD(server_time).with_default(), DORVANT_FIELD(capabilities).with_default())

struct ErrorBody {
  std::string status;
  std::string code;
  std::string message;
};
DORVANT_RECORD_FIELDS(ErrorBody, DORVANT_FIELD(status).with_default(), DORVANT_FIELD(code).with_default(),
                      DORVANT_FIELD(message).with_default())

// One event as sent: its id (repeated by the answer), the outbox row's id, the event name, when
// it happened and its data.
struct EventEnvelope {
  std::string id;
  std::int64_t seq = 0;
  std::string type;
  std::string occurred_at;
  types::Json data;
};
DORVANT_RECORD(EventEnvelope, id, seq, type, occurred_at, data)

struct EventsRequest {
  EventSource source;
  std::vector<EventEnvelope> events;
};
DORVANT_RECORD(EventsRequest, source, events)

enum class EventResultStatus { Accepted, Duplicate, Rejected };
constexpr auto dorvant_enum(std::type_identity<EventResultStatus>) {
  using types::variant;
  return types::enum_def<EventResultStatus>("EventResultStatus",
                                            variant(EventResultStatus::Accepted, "Accepted", "accepted"),
                                            variant(EventResultStatus::Duplicate, "Duplicate", "duplicate"),
                                            variant(EventResultStatus::Rejected, "Rejected", "rejected"));
}

// The receiver's verdict on one event; stored back as the row's `response_body`.
struct EventResult {
  std::string event_id;
  std::string type;
  std::optional<std::string> document_id;
  EventResultStatus status = EventResultStatus::Accepted;
  std::string message;
};
DORVANT_RECORD_FIELDS(EventResult, DORVANT_FIELD(event_id), DORVANT_FIELD(type).with_default(),
                      DORVANT_FIELD(document_id), DORVANT_FIELD(status), DORVANT_FIELD(message).with_default())

struct EventsResponse {
  std::vector<EventResult> results;
};
DORVANT_RECORD(EventsResponse, results)

// One local day: from its local midnight to the next, RFC 3339 in the local offset.
struct ReconcilePeriod {
  std::string from;
  std::string to;
};
DORVANT_RECORD(ReconcilePeriod, from, to)

// A stored snapshot as sent for comparison: "posted" with its checksum, or "cancelled" with "".
struct ReconcileDocument {
  std::string id;
  std::string checksum;
  std::string status;
};
DORVANT_RECORD(ReconcileDocument, id, checksum, status)

struct ReconcileRequest {
  EventSource source;
  ReconcilePeriod period;
  std::vector<ReconcileDocument> documents;
};
DORVANT_RECORD(ReconcileRequest, source, period, documents)

struct ReconcileResponse {
  std::vector<std::string> missing;
  std::vector<std::string> mismatch;
  std::vector<std::string> extra;
};
DORVANT_RECORD_FIELDS(ReconcileResponse, DORVANT_FIELD(missing).with_default(), DORVANT_FIELD(mismatch).with_default(),
                      DORVANT_FIELD(extra).with_default())

// The result of one reconciliation run; stored as `integration_settings.last_reconcile_summary`.
struct ReconcileSummary {
  std::uint64_t matched = 0;
  std::vector<std::string> missing;
  std::vector<std::string> mismatch;
  std::vector<std::string> extra;
  std::vector<std::string> unknown_extra;
  std::uint64_t enqueued = 0;
  bool unsupported = false;
  std::uint64_t shifts_enqueued = 0;
  friend bool operator==(const ReconcileSummary&, const ReconcileSummary&) = default;
};
DORVANT_RECORD_FIELDS(ReconcileSummary, DORVANT_FIELD(matched), DORVANT_FIELD(missing), DORVANT_FIELD(mismatch),
                      DORVANT_FIELD(extra), DORVANT_FIELD(unknown_extra), DORVANT_FIELD(enqueued),
                      DORVANT_FIELD(unsupported), DORVANT_FIELD(shifts_enqueued).with_default())

}  // namespace dorvant::records

// The codecs of these records are compiled once, in integration_api.cpp.
DORVANT_RECORD_CODEC(dorvant::records::SourceCompany);
DORVANT_RECORD_CODEC(dorvant::records::SourceDevice);
DORVANT_RECORD_CODEC(dorvant::records::EventSource);
DORVANT_RECORD_CODEC(dorvant::records::LoginRequest);
DORVANT_RECORD_CODEC(dorvant::records::LoginInfo);
DORVANT_RECORD_CODEC(dorvant::records::PingInfo);
DORVANT_RECORD_CODEC(dorvant::records::ErrorBody);
DORVANT_RECORD_CODEC(dorvant::records::EventEnvelope);
DORVANT_RECORD_CODEC(dorvant::records::EventsRequest);
DORVANT_RECORD_CODEC(dorvant::records::EventResult);
DORVANT_RECORD_CODEC(dorvant::records::EventsResponse);
DORVANT_RECORD_CODEC(dorvant::records::ReconcilePeriod);
DORVANT_RECORD_CODEC(dorvant::records::ReconcileDocument);
DORVANT_RECORD_CODEC(dorvant::records::ReconcileRequest);
DORVANT_RECORD_CODEC(dorvant::records::ReconcileResponse);
DORVANT_RECORD_CODEC(dorvant::records::ReconcileSummary);
