#pragma once
// Argument records of the integration commands. The two that carry a password show it as
// Some("***") in their diagnostic form (None when absent) and never write it; a password typed
// into their address shows masked there too (types::url_for_display).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/integration_api.hpp"
#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

struct SaveIntegrationSettingsDTO {
  bool enabled = false;
  std::string base_url;
  std::string username;
  std::optional<SecretText> password;  // none and the empty text keep the stored password
  std::vector<std::string> doc_types;
  std::optional<CalendarDate> start_date;
};
DORVANT_RECORD_FIELDS(SaveIntegrationSettingsDTO, DORVANT_FIELD(enabled),
                      DORVANT_FIELD(base_url).secret(types::SecretMask::UrlPassword), DORVANT_FIELD(username),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null(),
                      DORVANT_FIELD(doc_types), DORVANT_FIELD(start_date).with_default())

// The password to store: none when absent or empty.
std::optional<std::string> new_integration_password(const SaveIntegrationSettingsDTO& dto);

struct IntegrationPingDTO {
  std::string base_url;
  std::string username;
  std::optional<SecretText> password;
};
DORVANT_RECORD_FIELDS(IntegrationPingDTO, DORVANT_FIELD(base_url).secret(types::SecretMask::UrlPassword),
                      DORVANT_FIELD(username),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null())

struct IntegrationOutboxQueryDTO {
  std::optional<std::string> status;
  std::uint64_t page = 0;
  std::uint64_t per_page = 0;
};
DORVANT_RECORD(IntegrationOutboxQueryDTO, status, page, per_page)

struct IntegrationPeriodDTO {
  CalendarDate from;
  CalendarDate to;
  bool apply = false;
};
DORVANT_RECORD_FIELDS(IntegrationPeriodDTO, DORVANT_FIELD(from), DORVANT_FIELD(to), DORVANT_FIELD(apply).with_default())

struct IntegrationRowIdDTO {
  std::int32_t id = 0;
};
DORVANT_RECORD(IntegrationRowIdDTO, id)

// ---- Views of the integration for the front end (written only) ----

// Outbox rows by status.
struct OutboxCounts {
  std::uint64_t pending = 0;
  std::uint64_t rejected = 0;
  std::uint64_t error = 0;
};
DORVANT_RECORD(OutboxCounts, pending, rejected, error)

// The stored settings without the password (only whether one is stored) and with the password of
// the address masked (types::url_for_display), the sender's state, the queue and the last
// reconciliation's summary.
struct IntegrationSettingsView {
  bool enabled = false;
  std::string base_url;
  std::string username;
  bool has_password = false;
  std::vector<std::string> doc_types;
  std::optional<std::string> start_at;
  std::optional<std::string> paused_reason;
  std::optional<std::string> last_success_at;
  std::optional<std::string> last_error;
  std::optional<std::string> last_error_at;
  std::optional<std::string> last_reconcile_at;
  std::optional<ReconcileSummary> last_reconcile_summary;
  OutboxCounts queue;
};
DORVANT_RECORD(IntegrationSettingsView, enabled, base_url, username, has_password, doc_types, start_at, paused_reason,
               last_success_at, last_error, last_error_at, last_reconcile_at, last_reconcile_summary, queue)

// The outcome of a connection check: "ok", or the stage that failed ("ping", "login") with a code.
struct CheckConnectionResult {
  std::string stage;
  std::optional<std::string> code;
  std::string message;
  std::optional<std::string> server_time;
  std::vector<std::string> capabilities;
  std::optional<std::string> token_expires_at;
};
DORVANT_RECORD(CheckConnectionResult, stage, code, message, server_time, capabilities, token_expires_at)

// One outbox row as stored, without its event id, payload and answer body.
struct OutboxRowView {
  std::int32_t id = 0;
  std::string document_id;
  std::string event;
  std::string status;
  std::int32_t attempts = 0;
  std::string next_attempt_at;
  std::optional<std::string> last_error;
  std::optional<std::int32_t> response_status;
  std::string created_at;
  std::optional<std::string> sent_at;
};
DORVANT_RECORD(OutboxRowView, id, document_id, event, status, attempts, next_attempt_at, last_error, response_status,
               created_at, sent_at)

struct OutboxPage {
  std::vector<OutboxRowView> rows;
  std::uint64_t total = 0;
};
DORVANT_RECORD(OutboxPage, rows, total)

// One row with the text of the event the sender delivers for it and the receiver's last answer.
struct OutboxRowDetail {
  OutboxRowView row;
  std::string payload;
  std::optional<std::string> response;
};
DORVANT_RECORD(OutboxRowDetail, row, payload, response)

// The payload of the event "integration-progress" of a resync or reconciliation run.
struct IntegrationProgress {
  std::string op;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<CalendarDate> day;
  std::uint64_t matched = 0;
  std::uint64_t missing = 0;
  std::uint64_t mismatch = 0;
  std::uint64_t extra = 0;
  std::uint64_t enqueued = 0;
};
DORVANT_RECORD(IntegrationProgress, op, done, total, day, matched, missing, mismatch, extra, enqueued)

inline constexpr std::string_view kIntegrationProgressEvent = "integration-progress";

}  // namespace dorvant::records

// The codecs of these records are compiled once, in integration_records.cpp.
DORVANT_RECORD_CODEC(dorvant::records::SaveIntegrationSettingsDTO);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationPingDTO);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationOutboxQueryDTO);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationPeriodDTO);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationRowIdDTO);
DORVANT_RECORD_CODEC(dorvant::records::OutboxCounts);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationSettingsView);
DORVANT_RECORD_CODEC(dorvant::records::CheckConnectionResult);
DORVANT_RECORD_CODEC(dorvant::records::OutboxRowView);
DORVANT_RECORD_CODEC(dorvant::records::OutboxPage);
DORVANT_RECORD_CODEC(dorvant::records::OutboxRowDetail);
DORVANT_RECORD_CODEC(dorvant::records::IntegrationProgress);
