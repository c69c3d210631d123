#pragma once
// The sender of the accounting events: one pass takes up to 100 due outbox rows, builds each
// row's event from its document snapshot or payload, posts them in batches (halved on 413, one
// fresh login after a rejected token) and records each row's verdict, back-off or error. Its
// state lives in the settings row only: the sealed token, the pause reason and the last error
// and success times.
//
//   const SenderEnv env{clock, std::chrono::seconds(30), &stopping};
//   auto outcome = DORVANT_TRY(run_outbox_pass(store, env, clock.now_utc()));
//
// A pause ("auth", "not_found", "forbidden", "locked", "method_not_allowed", "incompatible",
// "token_rejected", "bad_request") stops the passes until a command lifts it; only
// "incompatible" is tried again by the pass itself, once an hour.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/data_store.hpp"
#include "peers/integration/integration_client.hpp"
#include "records/integration_api.hpp"
#include "records/integration_document.hpp"
#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time_local.hpp"

namespace dorvant::usecases {

class VerdictWriter;
class NextBatchReader;

// What the sender's work runs under: the clock of the stored times, the request time-out of its
// clients, the flag that cuts their requests short and, for passes run back to back, the writer
// their verdicts are handed to (without one, a pass writes every verdict before it returns) and
// the reader of the next batch while a full one is on its way (without one, each pass reads its
// own rows).
struct SenderEnv {
  const types::Clock& clock;
  std::chrono::milliseconds request_timeout{30'000};
  const std::atomic<bool>* cancel = nullptr;
  VerdictWriter* verdicts = nullptr;
  NextBatchReader* ahead = nullptr;
};

// The error of an outbox row whose stored payload is not UTF-8.
inline constexpr std::string_view kPayloadNotUtf8Text = "содержимое события не в кодировке UTF-8";

// The account a client was made for: the settings' address, user and password.
struct SenderAccount {
  std::string base_url;
  std::string username;
  std::string password;
  friend bool operator==(const SenderAccount&, const SenderAccount&) = default;
};
SenderAccount account_of(const repositories::IntegrationSettings& settings);

// The client, source block and token of one pass or one reconciliation run, and (for a pass) the
// account of the settings it began under: a login after the settings moved to another account,
// address or switch is not made, and its token not stored.
struct SenderContext {
  integration::IntegrationClient client;
  records::EventSource source;
  std::optional<std::string> token;
  std::optional<SenderAccount> account = std::nullopt;
};

struct SenderError {
  enum class Kind { Client, Failure, Store };
  Kind kind = Kind::Client;
  integration::IntegrationError client;  // Client
  std::string code;                      // Failure: "token_rejected"
  std::string message;                   // Failure
  std::optional<types::AppError> store;  // Store

  static SenderError of_client(integration::IntegrationError e);
  static SenderError token_rejected();
  // The settings name another account, address or switch than the pass began under.
  static SenderError settings_changed();
  static SenderError of_store(types::AppError e);
};
std::string sender_error_text(const SenderError& error);

template <class T>
using SenderResult = std::expected<T, SenderError>;

// The held token, or a login (after a ping when asked); a new token is stored sealed.
[[nodiscard]] SenderResult<std::string> ensure_token(SenderContext& ctx, const database::DataStore& store,
                                                     bool ping_first, const SenderEnv& env);
[[nodiscard]] SenderResult<std::string> authenticate_sender(SenderContext& ctx, const database::DataStore& store,
                                                            bool ping_first, const SenderEnv& env);
[[nodiscard]] SenderResult<void> drop_token(SenderContext& ctx, const database::DataStore& store);

// The last failure (and a pause reason when given) in the settings row.
[[nodiscard]] types::Result<void> record_sender_error(const database::DataStore& store, const std::string& message,
                                                      const std::optional<std::string>& pause_reason,
                                                      const SenderEnv& env);
// Http and Incompatible pause the sender (auth also drops the stored token): true; others false.
[[nodiscard]] types::Result<bool> apply_client_failure(const database::DataStore& store,
                                                       const integration::IntegrationError& error,
                                                       const SenderEnv& env);
// Records a sender failure and gives the error to end a run with (General with its text).
types::AppError apply_sender_failure(const database::DataStore& store, SenderError error, const SenderEnv& env);

// A stored snapshot brought to the current form: a checksum of an older form is computed anew,
// a payload that no longer reads is rebuilt from its order (none when the order is gone or the
// build fails, which is logged).
[[nodiscard]] types::Result<std::optional<std::pair<repositories::DocumentSnapshot, records::Document>>>
rebuild_document_snapshot(const database::DataStore& store, const repositories::DocumentSnapshot& snapshot,
                          const SenderEnv& env);

// A row and the event it carries. A payload that the event sends as it is stored (one whose
// event's time is not read from inside it) is checked to read as JSON and moved to `data_text`
// (the row keeps no payload), and the envelope's `data` is left null: the sender's requests
// write the text as it stands.
struct OutboxEvent {
  repositories::OutboxRow row;
  records::EventEnvelope envelope;
  std::string data_text;
};

// A batch's request written before it is sent: its source block, compact body, its events' ids
// in order, its request id and its events' outbox rows in order. Written on the thread that read
// the events, so the pass that sends them finds in these lists all it needs of the events between
// two requests, without reading the events themselves again.
struct WrittenRequest {
  records::EventSource source;
  std::string body;
  std::vector<std::string> event_ids;
  std::string request_id;
  std::vector<std::int32_t> row_ids;
};

// The events of one pass, with the request of all of them when it was written beforehand and, for
// a batch read ahead, the settings (enabled, not paused) it was read under and the client of their
// account, made with them (both none once a pass drew a new token after the read: the pass that
// takes it reads the settings anew and makes its own client).
struct PassEvents {
  std::vector<OutboxEvent> events;
  std::optional<WrittenRequest> request;
  std::optional<repositories::IntegrationSettings> settings;
  std::optional<integration::IntegrationClient> client;
};

struct PassOutcome {
  enum class Kind { Disabled, Paused, Idle, Delivered, Undelivered };
  Kind kind = Kind::Idle;
  std::uint64_t sent = 0;
  std::uint64_t rejected = 0;
};

// The due pending rows (the first 100 by id whose `next_attempt_at` has come), each with an
// event id (a new one stored at once for a row without). Rows in `in_writing` (their verdicts
// are being written) are passed over as if already written.
[[nodiscard]] types::Result<std::vector<repositories::OutboxRow>> select_due_rows(
    const database::DataStore& store, types::UtcTime now, const std::vector<std::int32_t>& in_writing = {});
// The event a row carries; none when it has none to send (no snapshot, no readable payload). A
// pass gives the local zone it looked up once for its rows' times; without it, it is looked up.
[[nodiscard]] types::Result<std::optional<records::EventEnvelope>> build_event_envelope(
    const database::DataStore& store, const repositories::OutboxRow& row, const SenderEnv& env);
[[nodiscard]] types::Result<std::optional<records::EventEnvelope>> build_event_envelope(
    const database::DataStore& store, const repositories::OutboxRow& row, const SenderEnv& env,
    const types::LocalZone& zone);

// A "document.posted" row's event id names one content of its document: the checksum it went out
// with is kept in the row's `payload` (unused for document events otherwise). When the document has
// changed since, the row draws a new id, so the receiver takes the new content instead of answering
// "duplicate" to an id it already holds; the envelope takes the row's id.
[[nodiscard]] types::Result<void> bind_event_id_to_content(const database::DataStore& store,
                                                           repositories::OutboxRow& row,
                                                           records::EventEnvelope& envelope);

// With a verdict writer in `env`, a Delivered pass may return while its last batch's verdicts are
// still being written; any other outcome (and an error) comes after every verdict is written.
// With a next-batch reader, a pass sends the rows read while the pass before it waited for its
// answer, and a full batch has the rows after it read while it is on its way; any other outcome
// than Delivered drops that read.
[[nodiscard]] types::Result<PassOutcome> run_outbox_pass(const database::DataStore& store, const SenderEnv& env,
                                                         types::UtcTime now);
// The events sent in batches (the request of all of them as `written`, when it was written
// beforehand) and their verdicts recorded, by the client `made` beforehand for the settings'
// account when there is one.
[[nodiscard]] types::Result<PassOutcome> deliver_envelopes(
    const database::DataStore& store, const repositories::IntegrationSettings& settings, const SenderEnv& env,
    types::UtcTime now, std::vector<OutboxEvent> events, std::optional<WrittenRequest> written = std::nullopt,
    std::optional<integration::IntegrationClient> made = std::nullopt);

// The client of the settings' account for the sender's work (its time-out and cancel flag).
[[nodiscard]] integration::ClientResult<integration::IntegrationClient> sender_client(
    const repositories::IntegrationSettings& settings, const SenderEnv& env);

}  // namespace dorvant::usecases
