#pragma once
// The statements on `integration_outbox`, the queue of accounting events: queueing (with the
// coalescing of a waiting row of the same document and event), the sender's selections and
// marks, the lists and retries of the commands, the clean-up of the journal. Times stored here
// are `rfc3339_utc` texts ("2025-03-01T08:15:00Z") and are compared as texts.
//
//   DORVANT_TRY(enqueue_document_event(store, order_id, IntegrationEventType::DocumentPosted, now));
//   DORVANT_TRY(mark_outbox_rows_error(store, {row.id}, "снимок документа не найден", std::nullopt));

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "entity/integration_outbox.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

using OutboxRow = entity::integration_outbox::Model;

// The six accounting events, stored by their texts.
enum class IntegrationEventType {
  DocumentPosted,
  DocumentCancelled,
  ShiftOpened,
  ShiftClosed,
  TankMeasured,
  PriceChanged
};
std::string_view event_text(IntegrationEventType event);

// The row statuses.
inline constexpr std::string_view kOutboxPending = "pending";
inline constexpr std::string_view kOutboxSent = "sent";
inline constexpr std::string_view kOutboxError = "error";
inline constexpr std::string_view kOutboxRejected = "rejected";
inline constexpr std::string_view kOutboxSuperseded = "superseded";

// Queues one event. With `replace`, the oldest pending row of the same document and event is
// taken instead of a new row: it gets the new payload and a new event id for "shift.closed",
// "tank.measured" and "price.changed" (true: the event goes out with the newest figures; a row
// whose batch is on its way meanwhile is thus not marked sent by that batch's answer, which was
// for its old figures, and goes out again), and is left alone otherwise
// (false). Without such a row, or without `replace`, a new
// pending row with a new event id, due at `now` (true); a new "document.posted" row queued with
// `replace` supersedes the document's rejected and failed posted rows. The look-up and the write run in one
// write transaction on the store, so the same event queued twice at once still coalesces; the
// form on a connection runs inside the caller's transaction.
[[nodiscard]] types::Result<bool> insert_outbox_row(const database::Conn& conn, std::string_view document_id,
                                                    IntegrationEventType event, std::optional<std::string> payload,
                                                    bool replace, types::UtcTime now);
[[nodiscard]] types::Result<bool> insert_outbox_row(const database::DataStore& store, std::string_view document_id,
                                                    IntegrationEventType event, std::optional<std::string> payload,
                                                    bool replace, types::UtcTime now);
// An event with a payload (its compact JSON), replace set.
[[nodiscard]] types::Result<bool> enqueue_integration_event(const database::Conn& conn, std::string_view document_id,
                                                            IntegrationEventType event, const types::Json& payload,
                                                            types::UtcTime now);
[[nodiscard]] types::Result<bool> enqueue_integration_event(const database::DataStore& store,
                                                            std::string_view document_id, IntegrationEventType event,
                                                            const types::Json& payload, types::UtcTime now);
// A document event without payload, replace set for "document.posted" only.
[[nodiscard]] types::Result<bool> enqueue_document_event(const database::DataStore& store, std::string_view document_id,
                                                         IntegrationEventType event, types::UtcTime now);

// One assignment of `update_outbox_rows`: a value (NULL included), or `attempts` + 1.
struct OutboxChange {
  entity::integration_outbox::Column column;
  database::Value value;
  bool add_one = false;  // column = column + 1, computed in the statement
};
inline OutboxChange outbox_increment(entity::integration_outbox::Column column) {
  return OutboxChange{column, database::Value(), true};
}

// One UPDATE of the listed rows; no statement for an empty id list or no changes. The form on a
// connection runs inside the caller's transaction. With `event_ids` (the event ids the rows were
// sent under), only the rows that still carry one of them: a row renewed after it was sent has a
// new one and stays as it is.
[[nodiscard]] types::Result<void> update_outbox_rows(const database::Conn& conn, const std::vector<std::int32_t>& ids,
                                                     const std::vector<OutboxChange>& changes,
                                                     const std::vector<std::string>& event_ids = {});
[[nodiscard]] types::Result<void> update_outbox_rows(const database::DataStore& store,
                                                     const std::vector<std::int32_t>& ids,
                                                     const std::vector<OutboxChange>& changes);
// The receiver's answer to one row: the row, the event id it went out under and the answer's text.
struct OutboxAnswer {
  std::int32_t id = 0;
  std::string event_id;
  std::string body;
};
// Each answered row's `response_body` set to its own text, with `changes` the same for every row,
// inside the caller's transaction (each row written once), and only while the row still carries
// the event id it went out under: a row renewed while it was on its way has a new one and stays
// as it is. No statement for an empty list.
[[nodiscard]] types::Result<void> set_outbox_answers(const database::Conn& conn,
                                                     const std::vector<OutboxAnswer>& answers,
                                                     const std::vector<OutboxChange>& changes);
// "error", the message, the response status (NULL without one), attempts + 1.
[[nodiscard]] types::Result<void> mark_outbox_rows_error(const database::Conn& conn,
                                                         const std::vector<std::int32_t>& ids,
                                                         const std::string& message,
                                                         std::optional<std::int32_t> response_status);
[[nodiscard]] types::Result<void> mark_outbox_rows_error(const database::DataStore& store,
                                                         const std::vector<std::int32_t>& ids,
                                                         const std::string& message,
                                                         std::optional<std::int32_t> response_status);

// Every row whose stored payload is not UTF-8 (no reader takes it, and reading its row fails) reads
// again: a pending one becomes "error" with `message` and what it held (each such byte as U+FFFD)
// and keeps no payload; any other keeps that readable form as its payload. The number of rows mended (0 as a rule: the
// scan is for after a read failed).
[[nodiscard]] types::Result<std::uint64_t> quarantine_unreadable_payloads(const database::DataStore& store,
                                                                          const std::string& message);
// Whether a row of `event` about the document was queued after the row `after_id`.
[[nodiscard]] types::Result<bool> has_later_outbox_row(const database::DataStore& store, std::string_view document_id,
                                                       IntegrationEventType event, std::int32_t after_id);

// The first `limit` pending rows by id to send, the rows `passed_over` left out. Only what a send
// reads is read: the answer columns (`last_error`, `response_status`, `sent_at`,
// `response_body`) come back empty whatever the row holds.
// With `due_by` (an RFC 3339 UTC text), only rows whose `next_attempt_at` has come by then count:
// a run of backed-off rows never hides the due rows behind it.
[[nodiscard]] types::Result<std::vector<OutboxRow>> select_rows_to_send(
    const database::DataStore& store, std::uint64_t limit, const std::vector<std::int32_t>& passed_over = {},
    const std::optional<std::string>& due_by = std::nullopt);
[[nodiscard]] types::Result<std::optional<OutboxRow>> find_outbox_row(const database::DataStore& store,
                                                                      std::int32_t id);
[[nodiscard]] types::Result<std::uint64_t> count_outbox_rows(const database::DataStore& store, std::string_view status);

// A page of rows, newest first, optionally of one status, with the number of all that match.
struct OutboxRowsPage {
  std::vector<OutboxRow> rows;
  std::uint64_t total = 0;
};
[[nodiscard]] types::Result<OutboxRowsPage> list_outbox_rows(const database::DataStore& store,
                                                             const std::optional<std::string>& status,
                                                             std::uint64_t limit, std::uint64_t offset);

// Puts a "rejected" or "error" row (or every such row) back: pending, attempts 0, due at `now`;
// true, or the number put back. One whose document has a later row of the same event, whatever
// that row's status, is superseded instead and not put back: the later row holds what it would send.
[[nodiscard]] types::Result<bool> retry_outbox_row(const database::DataStore& store, std::int32_t id,
                                                   types::UtcTime now);
[[nodiscard]] types::Result<std::uint64_t> retry_failed_outbox_rows(const database::DataStore& store,
                                                                    types::UtcTime now);

// Every "error" or "rejected" row whose document has a later row that was sent: "superseded".
[[nodiscard]] types::Result<void> supersede_outbox_rows(const database::Conn& conn);
[[nodiscard]] types::Result<void> supersede_outbox_rows(const database::DataStore& store);

// Deletes "sent" rows sent before `cutoff` and "superseded" rows queued before it.
[[nodiscard]] types::Result<void> purge_outbox_journal(const database::DataStore& store, const std::string& cutoff);

// (document id, event) of every "shift.opened" and "shift.closed" row, whatever its status.
[[nodiscard]] types::Result<std::set<std::pair<std::string, std::string>>> shift_event_keys(
    const database::DataStore& store);

}  // namespace dorvant::repositories
