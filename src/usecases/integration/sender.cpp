#include "usecases/integration/sender.hpp"

#include <algorithm>

#include "entity/orders.hpp"
#include "repositories/integration/document_source_repository.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_text_reader.hpp"
#include "shared/types/time_format.hpp"
#include "usecases/integration/document_checksum.hpp"
#include "usecases/integration/next_batch_reader.hpp"
#include "usecases/integration/order_document.hpp"
#include "usecases/integration/sender_rules.hpp"
#include "usecases/integration/verdict_writer.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;
namespace outbox = entity::integration_outbox;
using integration::IntegrationError;
using types::Json;

constexpr std::uint64_t kRowsPerPass = 100;
constexpr std::string_view kNoSnapshot = "снимок документа не найден";
constexpr std::string_view kEventTooLarge = "получатель: событие больше допустимого размера (413)";
constexpr std::string_view kTokenNotAccepted = "получатель не принимает выданный им токен";
constexpr std::string_view kSettingsChanged = "settings_changed";
constexpr std::int32_t kAnsweredStatus = 200;

std::shared_ptr<spdlog::logger> sender_logger() { return usecases_logger("dorvant_lib::integration::sender"); }

std::string now_text(const SenderEnv& env) { return types::rfc3339_utc(env.clock.now_utc()); }

// The failure's message and time, and the pause's reason when it pauses the sender.
repo::IntegrationSettingsPatch sender_error_patch(const std::string& message,
                                                  const std::optional<std::string>& pause_reason,
                                                  const SenderEnv& env) {
  repo::IntegrationSettingsPatch patch;
  patch.last_error = repo::SettingsText(message);
  patch.last_error_at = repo::SettingsText(now_text(env));
  if (pause_reason) patch.paused_reason = repo::SettingsText(*pause_reason);
  return patch;
}

// The member of the payload that holds the time of an event that has one there ("shift",
// "opened_at": data.shift.opened_at); none for an event whose time is its row's.
std::optional<std::pair<std::string_view, std::string_view>> time_in_payload(std::string_view event) {
  if (event == "shift.opened") return std::pair{std::string_view("shift"), std::string_view("opened_at")};
  if (event == "shift.closed") return std::pair{std::string_view("shift"), std::string_view("closed_at")};
  if (event == "tank.measured") return std::pair{std::string_view("measurement"), std::string_view("measured_at")};
  return std::nullopt;
}

Json cancellation_data(const std::string& document_id) {
  Json data = Json::object();
  data.set("document_id", Json(document_id));
  data.set("reason", Json(""));
  return data;
}

// The text at data[outer][inner] when it is a string.
std::optional<std::string> nested_text(const Json& data, std::string_view outer, std::string_view inner) {
  const Json* object = data.find(outer);
  if (object == nullptr) return std::nullopt;
  const Json* value = object->find(inner);
  if (value == nullptr || value->as_string() == nullptr) return std::nullopt;
  return *value->as_string();
}

// The envelope's id, sequence and type, as the row holds them.
records::EventEnvelope envelope_of_row(const repo::OutboxRow& row) {
  records::EventEnvelope envelope;
  envelope.id = row.event_id.value_or(std::string());
  envelope.seq = row.id;
  envelope.type = row.event;
  return envelope;
}

// The events as a request writes them, each with its data text when it has one.
std::vector<integration::EventToWrite> events_to_write(std::span<const OutboxEvent> batch) {
  std::vector<integration::EventToWrite> out;
  out.reserve(batch.size());
  for (const auto& event : batch) out.push_back(integration::EventToWrite{&event.envelope, event.data_text});
  return out;
}

std::vector<std::string> event_ids(std::span<const OutboxEvent> batch) {
  std::vector<std::string> ids;
  ids.reserve(batch.size());
  for (const auto& event : batch) ids.push_back(event.envelope.id);
  return ids;
}

std::vector<std::int32_t> row_ids(std::span<const OutboxEvent> batch) {
  std::vector<std::int32_t> ids;
  ids.reserve(batch.size());
  for (const auto& event : batch) ids.push_back(event.row.id);
  return ids;
}

// The rows of `events`: as their request lists them when it was written beforehand for just
// these events (a half sent after a 413 reads them from its events).
std::vector<std::int32_t> rows_of(std::span<const OutboxEvent> events, const std::optional<WrittenRequest>& written) {
  if (written && written->row_ids.size() == events.size()) return written->row_ids;
  return row_ids(events);
}

// One batch posted (`written` is its request when it was written beforehand), with one fresh login
// after a rejected token.
SenderResult<std::vector<records::EventResult>> send_batch(SenderContext& ctx, const database::DataStore& store,
                                                           std::span<const OutboxEvent> batch, const SenderEnv& env,
                                                           const WrittenRequest* written) {
  WrittenRequest here;
  if (written == nullptr) {
    here.body = integration::events_request_body(ctx.source, events_to_write(batch));
    here.event_ids = event_ids(batch);
    here.request_id = batch_request_id(here.event_ids);
    written = &here;
  }
  const auto post = [&](const std::string& token) {
    return integration::send_events_body(ctx.client, token, ctx.source.device.id, written->body, written->event_ids,
                                         written->request_id);
  };
  auto token = ensure_token(ctx, store, true, env);
  if (!token) return std::unexpected(std::move(token.error()));
  auto sent = post(*token);
  if (sent) return std::move(*sent);
  if (sent.error().kind != IntegrationError::Kind::TokenRejected)
    return std::unexpected(SenderError::of_client(std::move(sent.error())));
  if (auto dropped = drop_token(ctx, store); !dropped) return std::unexpected(std::move(dropped.error()));
  auto fresh = authenticate_sender(ctx, store, false, env);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  auto again = post(*fresh);
  if (again) return std::move(*again);
  if (again.error().kind != IntegrationError::Kind::TokenRejected)
    return std::unexpected(SenderError::of_client(std::move(again.error())));
  if (auto dropped = drop_token(ctx, store); !dropped) return std::unexpected(std::move(dropped.error()));
  return std::unexpected(SenderError::token_rejected());
}

struct BatchCounts {
  std::uint64_t sent = 0;
  std::uint64_t rejected = 0;
};

bool verdict_taken(const records::EventResult& result) { return result.status != records::EventResultStatus::Rejected; }

BatchCounts count_verdicts(std::span<const OutboxEvent> batch, const std::vector<records::EventResult>& results) {
  BatchCounts counts;
  for (std::size_t i = 0; i < batch.size() && i < results.size(); ++i)
    ++(verdict_taken(results[i]) ? counts.sent : counts.rejected);
  return counts;
}

// Every verdict handed to the loop's writer is written (its failure given back) before a pass
// writes anything of its own or decides on a failure.
types::Result<void> settle_verdicts(const SenderEnv& env) {
  if (env.verdicts == nullptr) return {};
  return env.verdicts->settle();
}

types::Result<BatchCounts> apply_batch_results(const database::Conn& conn, std::span<const OutboxEvent> batch,
                                               const std::vector<records::EventResult>& results, const SenderEnv& env) {
  BatchCounts counts;
  std::vector<std::pair<std::string, std::string>> posted;  // document id, checksum sent
  // Each row is written once, its answer with its verdict, and only while it is still under the
  // event id it was sent with: a row whose figures were renewed while its batch was on its way
  // has a new one, stays pending and goes out again with them.
  std::vector<repo::OutboxAnswer> taken;
  const std::size_t answered = std::min(batch.size(), results.size());
  taken.reserve(answered);
  for (std::size_t i = 0; i < answered; ++i) {
    const auto& event = batch[i];
    const auto& result = results[i];
    if (!verdict_taken(result)) {
      ++counts.rejected;
      DORVANT_TRY(repo::set_outbox_answers(conn, {{event.row.id, event.envelope.id, types::write_json(result)}},
                                           {{outbox::Column::status, database::Value(repo::kOutboxRejected)},
                                            {outbox::Column::last_error, database::Value(result.message)},
                                            {outbox::Column::response_status, database::Value(kAnsweredStatus)},
                                            repo::outbox_increment(outbox::Column::attempts)}));
      continue;
    }
    ++counts.sent;
    if (event.envelope.type == "document.posted") {
      auto id = nested_text(event.envelope.data, "document", "id");
      auto checksum = nested_text(event.envelope.data, "document", "checksum");
      if (id && checksum) posted.emplace_back(std::move(*id), std::move(*checksum));
    }
    taken.push_back(repo::OutboxAnswer{event.row.id, event.envelope.id, types::write_json(result)});
  }
  DORVANT_TRY(repo::set_outbox_answers(conn, taken,
                                       {{outbox::Column::status, database::Value(repo::kOutboxSent)},
                                        {outbox::Column::sent_at, database::Value(now_text(env))},
                                        {outbox::Column::last_error, database::Value::null(database::ValueKind::Text)},
                                        {outbox::Column::response_status, database::Value(kAnsweredStatus)},
                                        repo::outbox_increment(outbox::Column::attempts)}));
  DORVANT_TRY(repo::supersede_outbox_rows(conn));
  for (const auto& [document_id, checksum] : posted) {
    const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(conn, document_id));
    if (!snapshot || snapshot->deleted || snapshot->checksum == checksum) continue;
    DORVANT_TRY(repo::insert_outbox_row(conn, document_id, repo::IntegrationEventType::DocumentPosted, std::nullopt,
                                        true, env.clock.now_utc()));
  }
  repo::IntegrationSettingsPatch success;
  success.last_success_at = repo::SettingsText(now_text(env));
  success.last_error = repo::SettingsText(std::nullopt);
  success.last_error_at = repo::SettingsText(std::nullopt);
  DORVANT_TRY(repo::update_integration_settings(conn, success));
  return counts;
}

// The receiver's answers to one batch, written in one transaction: a core killed before its
// commit leaves every row of the batch pending under its event id, so the next pass sends them
// again and the receiver answers "duplicate" for those it already took. The commit does not wait
// for the disk: a killed process keeps it, and one a power cut takes back is that same case, so
// no batch waits on the disk between two requests.
types::Result<BatchCounts> apply_batch_results(const database::DataStore& store, std::span<const OutboxEvent> batch,
                                               const std::vector<records::EventResult>& results, const SenderEnv& env) {
  return store.in_transaction(
      [&](SQLite::Database& tx) { return apply_batch_results(database::Conn(tx), batch, results, env); },
      database::Durability::Deferred);
}

// A pass's last batch while its verdicts are written: its events, the receiver's answers and the
// request written beforehand.
struct HeldBatch {
  std::vector<OutboxEvent> events;
  std::vector<records::EventResult> results;
  std::optional<WrittenRequest> written;
};

types::Result<PassOutcome> handle_batch_failure(const database::DataStore& store, std::span<const OutboxEvent> batch,
                                                SenderError error, types::UtcTime now, const SenderEnv& env) {
  using Kind = SenderError::Kind;
  if (error.kind == Kind::Store) return std::unexpected(*error.store);
  // The rows are left as they are, due, for the next pass under the settings as they now stand.
  if (error.kind == Kind::Failure && error.code == kSettingsChanged) return PassOutcome{PassOutcome::Kind::Undelivered};
  if (error.kind == Kind::Failure) {
    DORVANT_TRY(record_sender_error(store, error.message, error.code, env));
    return PassOutcome{PassOutcome::Kind::Paused};
  }
  const IntegrationError& failure = error.client;
  if (DORVANT_TRY(apply_client_failure(store, failure, env))) return PassOutcome{PassOutcome::Kind::Paused};
  if (failure.kind == IntegrationError::Kind::BadRequest) {
    const std::string message = integration::integration_error_text(failure);
    DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
      DORVANT_TRY(repo::mark_outbox_rows_error(database::Conn(tx), row_ids(batch), message, 400));
      return repo::update_integration_settings(database::Conn(tx),
                                               sender_error_patch(message, std::string("bad_request"), env));
    }));
    return PassOutcome{PassOutcome::Kind::Paused};
  }
  std::int32_t attempts = 0;
  for (const auto& event : batch) attempts = std::max(attempts, event.row.attempts);
  const auto delay =
      retry_delay(attempts, failure.kind == IntegrationError::Kind::Transport ? failure.retry_after : std::nullopt);
  const std::string next_attempt = types::rfc3339_utc(saturating_add(now, delay.count()));
  const std::string message = integration::integration_error_text(failure);
  DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) -> types::Result<void> {
    DORVANT_TRY(repo::update_outbox_rows(database::Conn(tx), row_ids(batch),
                                         {{outbox::Column::next_attempt_at, database::Value(next_attempt)},
                                          {outbox::Column::last_error, database::Value(message)},
                                          repo::outbox_increment(outbox::Column::attempts)}));
    return repo::update_integration_settings(database::Conn(tx), sender_error_patch(message, std::nullopt, env));
  }));
  return PassOutcome{PassOutcome::Kind::Undelivered};
}

}  // namespace

SenderError SenderError::of_client(integration::IntegrationError e) {
  SenderError out;
  out.kind = Kind::Client;
  out.client = std::move(e);
  return out;
}

SenderError SenderError::token_rejected() {
  SenderError out;
  out.kind = Kind::Failure;
  out.code = "token_rejected";
  out.message = std::string(kTokenNotAccepted);
  return out;
}

SenderError SenderError::settings_changed() {
  SenderError out;
  out.kind = Kind::Failure;
  out.code = std::string(kSettingsChanged);
  out.message = "integration: настройки сменились во время отправки";
  return out;
}

SenderError SenderError::of_store(types::AppError e) {
  SenderError out;
  out.kind = Kind::Store;
  out.store = std::move(e);
  return out;
}

std::string sender_error_text(const SenderError& error) {
  switch (error.kind) {
    case SenderError::Kind::Client:
      return integration::integration_error_text(error.client);
    case SenderError::Kind::Failure:
      return error.message;
    case SenderError::Kind::Store:
      return error.store ? types::fmt_app_error(*error.store) : std::string();
  }
  return {};
}

integration::ClientResult<integration::IntegrationClient> sender_client(const repo::IntegrationSettings& settings,
                                                                        const SenderEnv& env) {
  auto client = integration::with_request_timeout(
      integration::new_integration_client(settings.base_url, settings.username, settings.password),
      env.request_timeout);
  if (!client) return client;
  return integration::with_cancel(std::move(*client), env.cancel);
}

SenderResult<std::string> ensure_token(SenderContext& ctx, const database::DataStore& store, bool ping_first,
                                       const SenderEnv& env) {
  if (ctx.token) return *ctx.token;
  return authenticate_sender(ctx, store, ping_first, env);
}

namespace {

// Whether the stored settings still send under the account the pass began with.
SenderResult<void> still_named(const SenderContext& ctx, const database::DataStore& store) {
  if (!ctx.account) return {};
  auto settings = repo::load_integration_settings(store);
  if (!settings) return std::unexpected(SenderError::of_store(std::move(settings.error())));
  if (!settings->enabled || account_of(*settings) != *ctx.account)
    return std::unexpected(SenderError::settings_changed());
  return {};
}

}  // namespace

SenderAccount account_of(const repo::IntegrationSettings& settings) {
  return SenderAccount{settings.base_url, settings.username, settings.password};
}

SenderResult<std::string> authenticate_sender(SenderContext& ctx, const database::DataStore& store, bool ping_first,
                                              const SenderEnv& env) {
  if (auto named = still_named(ctx, store); !named) return std::unexpected(std::move(named.error()));
  if (ping_first) {
    if (auto ping = integration::ping_receiver(ctx.client); !ping)
      return std::unexpected(SenderError::of_client(std::move(ping.error())));
  }
  auto login = integration::login_receiver(ctx.client, ctx.source);
  if (!login) {
    if (login.error().kind == IntegrationError::Kind::TokenRejected)
      return std::unexpected(SenderError::token_rejected());
    return std::unexpected(SenderError::of_client(std::move(login.error())));
  }
  ctx.token.reset();
  // Saved while the login was on its way: the token is of an account the settings left.
  if (auto named = still_named(ctx, store); !named) return std::unexpected(std::move(named.error()));
  const auto expiry = token_expiry_text(*login, env.clock.now_utc());
  if (auto stored = repo::store_access_token(store, login->access_token, expiry); !stored)
    return std::unexpected(SenderError::of_store(std::move(stored.error())));
  ctx.token = login->access_token;
  return login->access_token;
}

SenderResult<void> drop_token(SenderContext& ctx, const database::DataStore& store) {
  ctx.token.reset();
  if (auto stored = repo::store_access_token(store, std::nullopt, std::nullopt); !stored)
    return std::unexpected(SenderError::of_store(std::move(stored.error())));
  return {};
}

types::Result<void> record_sender_error(const database::DataStore& store, const std::string& message,
                                        const std::optional<std::string>& pause_reason, const SenderEnv& env) {
  return repo::update_integration_settings(store, sender_error_patch(message, pause_reason, env));
}

types::Result<bool> apply_client_failure(const database::DataStore& store, const IntegrationError& error,
                                         const SenderEnv& env) {
  if (error.kind == IntegrationError::Kind::Http) {
    if (error.http_kind == integration::HttpErrorKind::Auth)
      DORVANT_TRY(repo::store_access_token(store, std::nullopt, std::nullopt));
    DORVANT_TRY(record_sender_error(store, error.message,
                                    std::string(integration::http_error_kind_text(error.http_kind)), env));
    return true;
  }
  if (error.kind == IntegrationError::Kind::Incompatible) {
    DORVANT_TRY(record_sender_error(store, error.message, std::string("incompatible"), env));
    return true;
  }
  return false;
}

types::AppError apply_sender_failure(const database::DataStore& store, SenderError error, const SenderEnv& env) {
  switch (error.kind) {
    case SenderError::Kind::Client:
      if (auto applied = apply_client_failure(store, error.client, env); !applied) return applied.error();
      return types::AppError::General(integration::integration_error_text(error.client));
    case SenderError::Kind::Failure:
      // Settings saved during the run are no failure of the receiver: nothing is recorded or paused.
      if (error.code == kSettingsChanged) return types::AppError::General(error.message);
      if (auto recorded = record_sender_error(store, error.message, error.code, env); !recorded)
        return recorded.error();
      return types::AppError::General(error.message);
    case SenderError::Kind::Store:
      break;
  }
  return error.store ? *error.store : types::AppError::Unknown();
}

types::Result<std::optional<std::pair<repo::DocumentSnapshot, records::Document>>> rebuild_document_snapshot(
    const database::DataStore& store, const repo::DocumentSnapshot& snapshot, const SenderEnv& env) {
  using Rebuilt = std::optional<std::pair<repo::DocumentSnapshot, records::Document>>;
  const auto store_and_read_back = [&](records::Document document) -> types::Result<Rebuilt> {
    DORVANT_TRY(
        repo::save_document_snapshot(store, document, snapshot.deleted, snapshot.deleted_at, env.clock.now_utc()));
    auto stored = DORVANT_TRY(repo::find_document_snapshot(store, snapshot.document_id));
    if (stored) return Rebuilt(std::pair(std::move(*stored), std::move(document)));
    return Rebuilt(std::pair(snapshot, std::move(document)));
  };
  if (auto document = types::read_json_text<records::Document>(snapshot.payload)) {
    if (snapshot.checksum.starts_with(checksum_prefix())) return Rebuilt(std::pair(snapshot, std::move(*document)));
    document->checksum = document_checksum(*document);
    return store_and_read_back(std::move(*document));
  }
  {
    auto lease = DORVANT_TRY(store.acquire());
    const auto order = DORVANT_TRY(
        repo::find_integration_row<entity::orders::Entity>(database::Conn(lease.db()), snapshot.document_id));
    if (!order) return Rebuilt();
  }
  auto built = build_order_document(store, snapshot.document_id);
  if (!built) {
    sender_logger()->warn("integration: пересборка снимка {}: {}", snapshot.document_id,
                          types::fmt_app_error(built.error()));
    return Rebuilt();
  }
  return store_and_read_back(std::move(*built));
}

types::Result<std::vector<repo::OutboxRow>> select_due_rows(const database::DataStore& store, types::UtcTime now,
                                                            const std::vector<std::int32_t>& in_writing) {
  const std::string due = types::rfc3339_utc(now);
  auto selected = repo::select_rows_to_send(store, kRowsPerPass, in_writing, due);
  if (!selected && DORVANT_TRY(repo::quarantine_unreadable_payloads(store, std::string(kPayloadNotUtf8Text))) > 0) {
    // A row that could not be read is its own error now; the others go out.
    sender_logger()->warn("integration: событие с содержимым не в UTF-8 отложено как ошибка");
    selected = repo::select_rows_to_send(store, kRowsPerPass, in_writing, due);
  }
  if (!selected) return std::unexpected(std::move(selected.error()));
  auto rows = std::move(*selected);
  std::erase_if(rows, [&due](const repo::OutboxRow& row) { return row.next_attempt_at > due; });
  for (auto& row : rows) {
    if (row.event_id && !row.event_id->empty()) continue;
    row.event_id = types::uuid_v4();
    DORVANT_TRY(
        repo::update_outbox_rows(store, {row.id}, {{outbox::Column::event_id, database::Value(*row.event_id)}}));
  }
  return rows;
}

types::Result<void> bind_event_id_to_content(const database::DataStore& store, repo::OutboxRow& row,
                                             records::EventEnvelope& envelope) {
  if (row.event != "document.posted") return {};
  const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, row.document_id));
  if (!snapshot) return {};
  const std::string& content = snapshot->checksum;
  if (row.payload == content) return {};
  // A row that was bound to other content, or that went out before ids were bound to content,
  // may already sit at the receiver under its id: the changed document needs an id of its own,
  // or the receiver would answer "duplicate" and keep the old document.
  if (row.payload || row.attempts > 0) {
    sender_logger()->info("integration: документ {} изменился после отправки, событие получает новый id",
                          row.document_id);
    row.event_id = types::uuid_v4();
  }
  row.payload = content;
  envelope.id = row.event_id.value_or(std::string());
  // Committed before the send: after a kill mid-send the next pass still knows what this id carried.
  return repo::update_outbox_rows(
      store, {row.id},
      {{outbox::Column::event_id, database::Value(envelope.id)}, {outbox::Column::payload, database::Value(content)}});
}

types::Result<std::optional<records::EventEnvelope>> build_event_envelope(const database::DataStore& store,
                                                                          const repo::OutboxRow& row,
                                                                          const SenderEnv& env) {
  return build_event_envelope(store, row, env, types::LocalZone::now());
}

types::Result<std::optional<records::EventEnvelope>> build_event_envelope(const database::DataStore& store,
                                                                          const repo::OutboxRow& row,
                                                                          const SenderEnv& env,
                                                                          const types::LocalZone& zone) {
  using Envelope = std::optional<records::EventEnvelope>;
  records::EventEnvelope envelope = envelope_of_row(row);
  if (row.event == "document.cancelled") {
    const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, row.document_id));
    if (!snapshot) return Envelope();
    envelope.data = cancellation_data(snapshot->document_id);
    envelope.occurred_at =
        snapshot->deleted_at ? *snapshot->deleted_at : normalize_timestamp_text(row.created_at, zone);
    return Envelope(std::move(envelope));
  }
  if (row.event == "document.posted") {
    const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, row.document_id));
    if (!snapshot) return Envelope();
    auto rebuilt = DORVANT_TRY(rebuild_document_snapshot(store, *snapshot, env));
    if (!rebuilt) return Envelope();
    const auto& document = rebuilt->second;
    if (rebuilt->first.deleted) {
      // Deleted after the row was queued: whatever it carried, the document now stands cancelled.
      envelope.type = "document.cancelled";
      envelope.data = cancellation_data(document.id);
      envelope.occurred_at = rebuilt->first.deleted_at ? *rebuilt->first.deleted_at : document.posted_at;
      return Envelope(std::move(envelope));
    }
    if (document.items.empty()) {
      envelope.type = "document.cancelled";
      envelope.data = cancellation_data(document.id);
    } else {
      Json data = Json::object();
      data.set("document", types::to_json_value(document));
      envelope.data = std::move(data);
    }
    envelope.occurred_at = document.posted_at;
    return Envelope(std::move(envelope));
  }
  if (!row.payload) return Envelope();
  auto data = types::parse_json(*row.payload);
  if (!data) return Envelope();
  std::optional<std::string> occurred;
  if (const auto at = time_in_payload(row.event)) occurred = nested_text(*data, at->first, at->second);
  envelope.occurred_at = occurred ? *occurred : normalize_timestamp_text(row.created_at, zone);
  envelope.data = std::move(*data);
  return Envelope(std::move(envelope));
}

namespace {

// Whether the row's payload goes out as it is stored: a payload event whose time is the row's own.
bool payload_sent_as_stored(const repo::OutboxRow& row) {
  return row.payload && row.event != "document.cancelled" && row.event != "document.posted" &&
         !time_in_payload(row.event);
}

// Reads the value at `reader` as the strict reader does, an object's member names checked to be
// unique; the first repeated one is left in `repeated`.
bool read_strictly(types::JsonTextReader& reader, std::string& repeated, std::size_t depth) {
  const auto token = reader.peek();
  if (!token) return false;
  if (depth > types::kJsonMaxDepth) return false;
  if (*token == types::JsonToken::Array) {
    if (!reader.begin_array()) return false;
    for (;;) {
      const auto more = reader.next_element();
      if (!more) return false;
      if (!*more) return true;
      if (!read_strictly(reader, repeated, depth + 1)) return false;
    }
  }
  if (*token != types::JsonToken::Object) return reader.skip().has_value();
  if (!reader.begin_object()) return false;
  std::vector<std::string> names;
  for (;;) {
    std::string_view key;
    const auto more = reader.next_key(key);
    if (!more) return false;
    if (!*more) return true;
    if (std::find(names.begin(), names.end(), key) != names.end()) {
      repeated = std::string(key);
      return false;
    }
    names.emplace_back(key);
    if (!read_strictly(reader, repeated, depth + 1)) return false;
  }
}

// Whether `text` reads as one JSON value that the project's reader writes again with every member
// (no object repeats a name); a repeated name is left in `repeated`.
bool reads_as_json(std::string_view text, std::string& repeated) {
  types::JsonTextReader reader(text);
  return read_strictly(reader, repeated, 0) && reader.finish();
}

// The due rows, less those in `passed_over`, with their events built (a row with none to send is
// marked as an error and left out).
types::Result<std::vector<OutboxEvent>> read_due_events(const database::DataStore& store, const SenderEnv& env,
                                                        types::UtcTime now,
                                                        const std::vector<std::int32_t>& passed_over) {
  auto rows = limit_retry_batch(DORVANT_TRY(select_due_rows(store, now, passed_over)));
  std::vector<OutboxEvent> events;
  events.reserve(rows.size());
  if (rows.empty()) return events;
  const auto zone = types::LocalZone::now();
  for (auto& row : rows) {
    std::optional<records::EventEnvelope> envelope;
    std::string data_text;
    if (payload_sent_as_stored(row)) {
      // Sent as it stands, so not taken apart and written again; a text that does not read is
      // an event with nothing to send, as the general build finds.
      std::string repeated;
      if (reads_as_json(*row.payload, repeated)) {
        envelope = envelope_of_row(row);
        envelope->occurred_at = normalize_timestamp_text(row.created_at, zone);
        data_text = std::move(*row.payload);
        row.payload.reset();
      } else if (!repeated.empty()) {
        // A receiver reading strictly refuses the whole batch for it: it stays out, as its row's error.
        DORVANT_TRY(repo::mark_outbox_rows_error(
            store, {row.id}, "в содержимом события повторяется поле \"" + repeated + "\"", std::nullopt));
        continue;
      }
    } else {
      envelope = DORVANT_TRY(build_event_envelope(store, row, env, zone));
    }
    if (!envelope) {
      DORVANT_TRY(repo::mark_outbox_rows_error(store, {row.id}, std::string(kNoSnapshot), std::nullopt));
      continue;
    }
    if (row.event == "document.posted" && envelope->type == "document.cancelled" &&
        DORVANT_TRY(repo::has_later_outbox_row(store, row.document_id, repo::IntegrationEventType::DocumentCancelled,
                                               row.id))) {
      // Its cancellation was queued after it and says it all: the document never goes out as
      // posted after it, nor cancelled twice.
      DORVANT_TRY(repo::update_outbox_rows(store, {row.id},
                                           {{outbox::Column::status, database::Value(repo::kOutboxSuperseded)}}));
      continue;
    }
    DORVANT_TRY(bind_event_id_to_content(store, row, *envelope));
    events.push_back(OutboxEvent{std::move(row), std::move(*envelope), std::move(data_text)});
  }
  return events;
}

// The next batch read ahead: the settings it goes out under and, while they let it go out, its
// events, their request written and the client of the settings' account. Read while the batch
// before is on its way, the settings are at most one request older than the pass's own read would
// be; a pass that drew a new token drops the read's settings, which hold the old one, with their
// client, and the next pass reads them and makes its client itself.
types::Result<PassEvents> read_ahead(const database::DataStore& store, const SenderEnv& env, types::UtcTime now,
                                     const std::vector<std::int32_t>& passed_over) {
  PassEvents out;
  auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  if (!settings.enabled || settings.paused_reason) return out;
  out.settings = std::move(settings);
  out.events = DORVANT_TRY(read_due_events(store, env, now, passed_over));
  if (out.events.empty()) return out;
  WrittenRequest written;
  written.source = DORVANT_TRY(build_event_source(store));
  written.body = integration::events_request_body(written.source, events_to_write(out.events));
  written.event_ids = event_ids(out.events);
  written.request_id = batch_request_id(written.event_ids);
  written.row_ids = row_ids(out.events);
  out.request = std::move(written);
  // A client that cannot be made is left to the pass, which records why.
  if (auto client = sender_client(*out.settings, env)) out.client = std::move(*client);
  return out;
}

types::Result<PassOutcome> pass_steps(const database::DataStore& store, const SenderEnv& env, types::UtcTime now) {
  // The batch read while the pass before waited for its answer, with the settings read then.
  std::optional<PassEvents> read;
  if (env.ahead != nullptr) {
    read = env.ahead->take();
  }
  auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  // A batch read ahead belongs to the settings it was read with: saved since under another
  // account, address or switch, it goes with its client and request, and the rows are read anew.
  if (read && read->settings && (!settings.enabled || account_of(*read->settings) != account_of(settings)))
    read.reset();
  const bool read_settings = read && read->settings;
  if (!settings.enabled) return PassOutcome{PassOutcome::Kind::Disabled};
  if (settings.paused_reason) {
    if (*settings.paused_reason != "incompatible" || !recheck_due(settings.last_error_at, now))
      return PassOutcome{PassOutcome::Kind::Paused};
    DORVANT_TRY(settle_verdicts(env));
    auto client = sender_client(settings, env);
    std::optional<IntegrationError> failure;
    if (!client) {
      failure = std::move(client.error());
    } else if (auto ping = integration::ping_receiver(*client); !ping) {
      failure = std::move(ping.error());
    }
    if (failure) {
      DORVANT_TRY(
          record_sender_error(store, integration::integration_error_text(*failure), std::string("incompatible"), env));
      return PassOutcome{PassOutcome::Kind::Paused};
    }
    sender_logger()->info("integration: получатель снова совместим, пауза снята");
    repo::IntegrationSettingsPatch lifted;
    lifted.paused_reason = repo::SettingsText(std::nullopt);
    lifted.last_error = repo::SettingsText(std::nullopt);
    lifted.last_error_at = repo::SettingsText(std::nullopt);
    DORVANT_TRY(repo::update_integration_settings(store, lifted));
    settings.paused_reason.reset();
  }
  if (!read) {
    const auto in_writing = env.verdicts != nullptr ? env.verdicts->rows_in_writing() : std::vector<std::int32_t>{};
    read.emplace();
    read->events = DORVANT_TRY(read_due_events(store, env, now, in_writing));
  }
  if (read->events.empty()) return PassOutcome{PassOutcome::Kind::Idle};
  // The read's client is of the read's settings only.
  auto client = read_settings ? std::move(read->client) : std::nullopt;
  return deliver_envelopes(store, settings, env, now, std::move(read->events), std::move(read->request),
                           std::move(client));
}

}  // namespace

types::Result<PassOutcome> run_outbox_pass(const database::DataStore& store, const SenderEnv& env, types::UtcTime now) {
  auto outcome = pass_steps(store, env, now);
  if (outcome && outcome->kind == PassOutcome::Kind::Delivered) return outcome;
  // Idle, paused, undelivered or failed: the loop may wait or give up now, with nothing unwritten
  // and nothing read ahead.
  if (env.ahead != nullptr) env.ahead->drop();
  if (auto settled = settle_verdicts(env); !settled) {
    if (outcome) return std::unexpected(std::move(settled.error()));
    sender_logger()->warn("integration: запись ответов: {}", types::fmt_app_error(settled.error()));
  }
  return outcome;
}

types::Result<PassOutcome> deliver_envelopes(const database::DataStore& store,
                                             const repo::IntegrationSettings& settings, const SenderEnv& env,
                                             types::UtcTime now, std::vector<OutboxEvent> events,
                                             std::optional<WrittenRequest> written,
                                             std::optional<integration::IntegrationClient> made) {
  auto client =
      made ? integration::ClientResult<integration::IntegrationClient>(std::move(*made)) : sender_client(settings, env);
  if (!client) {
    DORVANT_TRY(settle_verdicts(env));
    DORVANT_TRY(record_sender_error(store, integration::integration_error_text(client.error()), std::nullopt, env));
    return PassOutcome{PassOutcome::Kind::Undelivered};
  }
  SenderContext ctx{std::move(*client), written ? std::move(written->source) : DORVANT_TRY(build_event_source(store)),
                    settings.access_token, account_of(settings)};
  if (env.ahead != nullptr && events.size() >= kRowsPerPass) {
    // A full batch: the loop goes straight on to the next pass, whose rows are read meanwhile.
    auto passed_over = rows_of(events, written);
    if (env.verdicts != nullptr) {
      const auto writing = env.verdicts->rows_in_writing();
      passed_over.insert(passed_over.end(), writing.begin(), writing.end());
    }
    env.ahead->start(
        [&store, env, now, passed_over = std::move(passed_over)] { return read_ahead(store, env, now, passed_over); });
  }
  const std::span<const OutboxEvent> all(events);
  std::vector<std::span<const OutboxEvent>> work{all};
  PassOutcome outcome{PassOutcome::Kind::Undelivered};
  bool answered = false;
  while (!work.empty()) {
    const auto batch = work.back();
    work.pop_back();
    if (answered || batch.size() < all.size()) {
      // A later request of the pass (a half after a 413): not sent once the settings moved on.
      if (auto named = still_named(ctx, store); !named) {
        DORVANT_TRY(settle_verdicts(env));
        return handle_batch_failure(store, batch, std::move(named.error()), now, env);
      }
    }
    // The request written beforehand is of all the events: a half after a 413 is written anew.
    const bool whole = written && batch.size() == all.size();
    auto results = send_batch(ctx, store, batch, env, whole ? &*written : nullptr);
    if (results && env.verdicts != nullptr && work.empty()) {
      // The pass's last batch: its verdicts are written while the next pass reads and sends.
      const auto counts = count_verdicts(batch, *results);
      const auto first = static_cast<std::size_t>(batch.data() - all.data());
      const std::size_t size = batch.size();
      auto ids = rows_of(batch, written);
      // The events and their request go with the verdicts and are freed on the writer's thread.
      auto held = std::make_shared<HeldBatch>(HeldBatch{std::move(events), std::move(*results), std::move(written)});
      DORVANT_TRY(env.verdicts->hand_over(std::move(ids),
                                          [env, held, first, size](const database::Conn& conn) -> types::Result<void> {
                                            const std::span<const OutboxEvent> answered_events =
                                                std::span<const OutboxEvent>(held->events).subspan(first, size);
                                            DORVANT_TRY(apply_batch_results(conn, answered_events, held->results, env));
                                            return {};
                                          }));
      outcome.sent += counts.sent;
      outcome.rejected += counts.rejected;
      answered = true;
      break;
    }
    DORVANT_TRY(settle_verdicts(env));
    if (results) {
      const auto counts = DORVANT_TRY(apply_batch_results(store, batch, *results, env));
      outcome.sent += counts.sent;
      outcome.rejected += counts.rejected;
      answered = true;
      continue;
    }
    auto& error = results.error();
    if (error.kind == SenderError::Kind::Client && error.client.kind == IntegrationError::Kind::TooLarge) {
      if (batch.size() > 1) {
        const std::size_t half = batch.size() / 2;
        work.push_back(batch.subspan(half));
        work.push_back(batch.first(half));
        continue;
      }
      const std::string message(kEventTooLarge);
      DORVANT_TRY(repo::mark_outbox_rows_error(store, row_ids(batch), message, 413));
      DORVANT_TRY(record_sender_error(store, message, std::nullopt, env));
      continue;
    }
    return handle_batch_failure(store, batch, std::move(error), now, env);
  }
  if (answered) outcome.kind = PassOutcome::Kind::Delivered;
  // A new token drawn in this pass: the batch read ahead holds the settings with the old one, so
  // the next pass reads them anew.
  if (env.ahead != nullptr && ctx.token != settings.access_token) env.ahead->drop_settings();
  return outcome;
}

}  // namespace dorvant::usecases
