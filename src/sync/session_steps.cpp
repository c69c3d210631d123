#include "sync/session_steps.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <algorithm>

#include "database/statement_exec.hpp"
#include "shared/types/try.hpp"
#include "sync/change_record.hpp"
#include "sync/client_passwords.hpp"
#include "sync/cursor.hpp"
#include "sync/entity_mapper.hpp"
#include "sync/entity_types.hpp"
#include "sync/queue.hpp"
#include "sync/remap.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

using types::Json;

std::shared_ptr<spdlog::logger> engine_log() { return logging::logger(kEngineTarget); }

std::string debug_optional(const std::optional<std::string>& v) {
  return v ? "Some(" + database::quoted_for_message(*v) + ")" : "None";
}

void emit(const SyncEvents& events, std::string_view name, Json payload) {
  if (events) events(name, std::move(payload));
}

void emit_progress(const SyncEvents& events, std::uint64_t done, std::uint64_t total) {
  Json p = Json::object();
  p.set("phase", Json("push"));
  p.set("done", Json(done));
  p.set("total", Json(total));
  p.set("entity_type", Json());
  emit(events, "sync:progress", std::move(p));
}

void emit_conflict(const SyncEvents& events, const PushResult& r) {
  Json p = Json::object();
  p.set("entity_type", Json(r.entity_type));
  p.set("entity_id", Json(r.entity_id));
  p.set("resolution", r.resolution ? Json(*r.resolution) : Json());
  p.set("message", Json("Конфликт синхронизации: " + r.entity_type + " — изменение отклонено сервером"));
  emit(events, "sync:conflict", std::move(p));
}

bool is_unsolicited(const ServerMessage& m) {
  return m.kind == ServerMessageKind::Change || m.kind == ServerMessageKind::SyncNotify;
}

// The next message that answers the step; server-initiated ones go to the inbox meanwhile. A
// CHANGE of a row whose own change is in flight is older on the server than that change. A PONG
// answers the listen loop's PING, which goes out just before a push or a pull: it answers neither.
types::Result<ServerMessage> read_answer(SyncSession& s) {
  for (;;) {
    auto m = DORVANT_TRY(s.channel.read_message());
    if (m.kind == ServerMessageKind::Pong) {
      engine_log()->debug("Received PONG");
      continue;
    }
    if (!is_unsolicited(m)) return m;
    if (const auto* change = m.get<ChangePayload>()) {
      std::pair key{change->entity_type, change->entity_id};
      if (s.in_flight.contains(key)) {
        ++s.superseded[key];
        s.behind_own.insert_or_assign(std::move(key), *change);
      }
    }
    s.inbox.push_back(std::move(m));
  }
}

// Whether a pulled item is this till's own push coming back over a row the till holds: the server
// has it from this till, so the till's row is that copy or newer (a write after the push), never
// older. It stays as it is, as a live change of the till's own does.
types::Result<bool> own_row_held(SQLite::Database& db, std::string_view entity_type, const SyncDataItem& item,
                                 std::string_view own_device_id) {
  if (own_device_id.empty() || !item.origin_device_id || *item.origin_device_id != own_device_id) return false;
  const auto type = find_sync_entity_type(entity_type);
  if (!type || type->entity_type == kDepartmentProduct) return false;
  const database::BuiltStatement held{
      fmt::format("SELECT COUNT(*) FROM {} WHERE id = ?", database::quote_identifier(type->table)),
      {database::Value(item.id)}};
  return DORVANT_TRY(database::to_result(database::query_integer(database::Conn(db), held))) > 0;
}

enum class PulledItem : std::uint8_t { Applied, KeptLocal };

// A pulled item stored, unless the till's own change of its row waits to be sent or the item is
// the till's own row coming back: the check and the write in one write transaction, so a till's
// write of the row in between cannot be overwritten.
types::Result<PulledItem> store_pulled_item(SQLite::Database& db, std::string_view entity_type,
                                            const SyncDataItem& item, std::string_view own_device_id) {
  auto scope = DORVANT_TRY(Savepoint::begin(db, "store_pulled_item"));
  if (DORVANT_TRY(has_pending_change(db, entity_type, item.id)) ||
      DORVANT_TRY(own_row_held(db, entity_type, item, own_device_id))) {
    DORVANT_TRY(scope.release());
    return PulledItem::KeptLocal;
  }
  DORVANT_TRY(apply_server_item(db, entity_type, item.id, item.data, item.deleted_at));
  DORVANT_TRY(scope.release());
  return PulledItem::Applied;
}

// The item's data as a log line may show it: no password.
std::string loggable_item_data(const Json& data) {
  Json shown = data;
  if (auto* members = shown.as_object())
    std::erase_if(*members, [](const types::JsonMember& m) { return m.key == "password"; });
  return types::to_json_text(shown);
}

types::Result<void> send(SyncSession& s, const ClientMessage& message, std::string_view what) {
  auto sent = s.channel.send_text(serialize_client_message(message));
  if (!sent) return std::unexpected(types::AppError::General(fmt::format("Send {}: {}", what, sent.error().text())));
  return {};
}

// Sends the PUSH and reads up to its acknowledgement; none when the server answered otherwise
// (logged; the batch stays pending for a later push).
types::Result<std::optional<PushAckPayload>> send_push_and_wait(SyncSession& s, const PushPayload& push) {
  DORVANT_TRY(send(s, push, "PUSH"));
  for (;;) {
    auto answer = DORVANT_TRY(read_answer(s));
    if (answer.kind == ServerMessageKind::Error) {
      const auto* e = answer.get<ErrorPayload>();
      engine_log()->warn("Push error: {} — {}", e->code, e->message);
      return std::nullopt;
    }
    const auto* payload = answer.get<PushAckPayload>();
    if (payload == nullptr) {
      engine_log()->warn("Unexpected response to PUSH: {}", debug_text(answer));
      return std::nullopt;
    }
    // A late answer to an earlier batch confirms nothing of this one.
    if (payload->changeset_id != push.changeset_id) {
      engine_log()->warn("PUSH_ACK changeset_id mismatch");
      continue;
    }
    return *payload;
  }
}

// The discounts that link the product or group, queued again so the server sees the new id.
void requeue_linked_discounts(SQLite::Database& db, std::string_view entity_type, std::string_view id) {
  const std::string_view table = entity_type == "products" ? "discount_to_product" : "discount_to_group";
  const std::string_view column = entity_type == "products" ? "product_id" : "group_id";
  const database::BuiltStatement select{
      fmt::format("SELECT d.id, d.version FROM discounts d JOIN {} l ON l.discount_id = d.id WHERE l.{} = ?",
                  database::quote_identifier(table), database::quote_identifier(column)),
      {database::Value(id)}};
  std::vector<std::pair<std::string, std::int64_t>> linked;
  auto rows = database::run(database::Conn(db), select);
  std::optional<std::string> failure;
  if (!rows) failure = rows.error().text;
  while (rows && !failure) {
    auto more = rows->next();
    if (!more) failure = more.error().text;
    if (!more || !*more) break;
    auto discount = database::FieldCodec<std::string>::decode(rows->stmt(), 0, "id");
    auto version = database::FieldCodec<std::int64_t>::decode(rows->stmt(), 1, "version");
    if (!discount || !version) {
      failure = !discount ? discount.error().text : version.error().text;
      break;
    }
    linked.emplace_back(std::move(*discount), *version);
  }
  for (const auto& [discount, version] : linked) {
    if (failure) break;
    if (auto queued = queue_row_change(db, "discounts", discount, version); !queued) failure = queued.error().text();
  }
  if (failure) engine_log()->warn("Скидки после переназначения {}: {}", id, *failure);
}

// A newer change of the row, queued while the rejected one was on its way (it replaced that
// record) or never sent at all: the server has not seen it yet, so its row does not replace it.
types::Result<bool> newer_change_waits(SQLite::Database& db, const PushBatch& batch, const PushResult& r) {
  const auto sent = batch.record_of.find({r.entity_type, r.entity_id});
  return sent == batch.record_of.end() ? has_pending_change(db, r.entity_type, r.entity_id)
                                       : has_pending_change_besides(db, r.entity_type, r.entity_id, sent->second);
}

// The server's row that answers a rejected change stored, unless the till's newer change of that
// row waits to go (the server then weighs it against its row in turn): the check and the write in
// one write transaction, so a till's edit of the row in between is never overwritten.
types::Result<PulledItem> store_rejection_answer(SQLite::Database& db, const PushBatch& batch, const PushResult& r) {
  auto scope = DORVANT_TRY(Savepoint::begin(db, "take_server_row"));
  if (DORVANT_TRY(newer_change_waits(db, batch, r))) {
    DORVANT_TRY(scope.release());
    return PulledItem::KeptLocal;
  }
  DORVANT_TRY(apply_server_item(db, r.entity_type, r.entity_id, *r.server_data, std::nullopt,
                                ReceivedRow::AnswersRejectedChange));
  DORVANT_TRY(scope.release());
  return PulledItem::Applied;
}

// The server's row that answers a rejected change, applied and told to `applied` (the
// integration hooks), as a pulled row is; unless the till's newer change of that row waits to go.
void take_server_row(SQLite::Database& db, const PushBatch& batch, const PushResult& r, const ItemApplied& applied) {
  const auto done = store_rejection_answer(db, batch, r);
  if (!done) {
    engine_log()->warn("Failed to apply server_data on rejection ({} {}): {}", r.entity_type, r.entity_id,
                       done.error().text());
    return;
  }
  if (*done == PulledItem::KeptLocal) {
    engine_log()->info("Server copy of {} {} not applied on rejection: a newer change of it waits to be sent",
                       r.entity_type, r.entity_id);
    return;
  }
  if (applied) applied(r.entity_type, r.entity_id);
}

// The live changes waiting in the inbox as a batch goes: each is older on the server than the
// batch's change of its row, so it waits for the verdict on that change.
void hold_inbox_changes_behind(SyncSession& s) {
  std::map<std::pair<std::string, std::string>, int> waiting;
  for (const auto& m : s.inbox) {
    const auto* change = m.get<ChangePayload>();
    if (change == nullptr) continue;
    std::pair key{change->entity_type, change->entity_id};
    if (!s.in_flight.contains(key)) continue;
    ++waiting[key];
    s.behind_own.insert_or_assign(std::move(key), *change);
  }
  // Every unhandled change of the row counted before is in the inbox, so this count covers it.
  for (auto& [key, count] : waiting) s.superseded[key] = count;
}

// A live change stored, unless the till's own change of its row waits to be sent: the check and
// the write in one write transaction, as for a pulled item.
types::Result<PulledItem> store_live_change(SQLite::Database& db, const ChangePayload& change) {
  const bool deletion = change.action == SyncAction::Delete;
  auto scope = DORVANT_TRY(Savepoint::begin(db, "store_live_change"));
  if (DORVANT_TRY(has_pending_change(db, change.entity_type, change.entity_id))) {
    DORVANT_TRY(scope.release());
    return PulledItem::KeptLocal;
  }
  DORVANT_TRY(apply_server_item(db, change.entity_type, change.entity_id, change.data,
                                deletion ? std::optional<std::string>(change.updated_at) : std::nullopt));
  DORVANT_TRY(scope.release());
  return PulledItem::Applied;
}

// A live change applied unless the till's own change of its row waits to be sent: told to
// `applied` and to the front end; one that cannot be applied marks its entity type for a new
// pull. Whether it was applied.
bool apply_live_change(SyncSession& s, const ChangePayload& change) {
  const auto stored = store_live_change(s.db, change);
  if (!stored) {
    engine_log()->warn("Failed to apply CHANGE {} {}: {} — the type is pulled again", change.entity_type,
                       change.entity_id, stored.error().text());
    if (find_sync_entity_type(change.entity_type)) s.repull.insert(change.entity_type);
    return false;
  }
  if (*stored == PulledItem::KeptLocal) {
    engine_log()->info("CHANGE {} {} not applied: the server takes the till's own change of it after this one",
                       change.entity_type, change.entity_id);
    return false;
  }
  if (s.applied) s.applied(change.entity_type, change.entity_id);
  Json p = Json::object();
  p.set("entity_type", Json(change.entity_type));
  p.set("entity_id", Json(change.entity_id));
  p.set("action", Json(change.action == SyncAction::Delete ? "delete" : "upsert"));
  emit(s.events, "sync:change", std::move(p));
  return true;
}

// The verdicts on the batch settle the live changes kept behind its rows: the server took the
// till's change (or answered with its own row), so they are dropped; it refused the change
// without a row, so the newest of them is what the server holds, and it is applied unless a
// newer change of the till's waits to go. A change the server answered with an error stays
// queued, and its kept change waits for the next verdict.
void settle_changes_behind(SyncSession& s, const PushBatch& batch, const PushAckPayload& ack) {
  if (s.behind_own.empty()) return;
  std::map<std::pair<std::string, std::string>, const PushResult*> verdicts;
  for (const auto& r : ack.results) verdicts[{r.entity_type, r.entity_id}] = &r;
  for (const auto& sent : batch.push.changes) {
    const std::pair key{sent.entity_type, sent.entity_id};
    const auto kept = s.behind_own.find(key);
    if (kept == s.behind_own.end()) continue;
    const auto verdict = verdicts.find(key);
    if (verdict != verdicts.end() && verdict->second->status == PushStatus::Error) continue;
    const bool refused_without_row =
        verdict != verdicts.end() && verdict->second->status == PushStatus::Rejected && !verdict->second->server_data;
    if (refused_without_row && apply_live_change(s, kept->second))
      engine_log()->info("CHANGE {} {} applied: the server refused the till's own change of it", key.first, key.second);
    s.behind_own.erase(kept);
  }
}

}  // namespace

// ---- items kept for a later try

PullRetries::Key PullRetries::key_of(std::string_view entity_type, std::string_view id) {
  std::size_t rank = SYNC_ENTITY_TYPES.size();
  for (std::size_t i = 0; i < SYNC_ENTITY_TYPES.size(); ++i)
    if (SYNC_ENTITY_TYPES[i].entity_type == entity_type) rank = i;
  return Key{rank, std::string(entity_type), std::string(id)};
}

namespace {

void log_retry_store_failure(std::string_view what, const types::AppError& e) {
  engine_log()->warn("Sync items kept for a later try: {} failed: {}", what, e.text());
}

types::Result<void> store_kept_item(SQLite::Database& db, std::string_view entity_type, const SyncDataItem& item) {
  const database::BuiltStatement upsert{
      "INSERT OR REPLACE INTO sync_pull_retries (entity_type, entity_id, data, version, updated_at, deleted_at, "
      "origin_device_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {database::Value(entity_type), database::Value(item.id), database::Value(types::to_json_text(item.data)),
       database::Value(item.version), database::Value(item.updated_at),
       item.deleted_at ? database::Value(*item.deleted_at) : database::Value(),
       item.origin_device_id ? database::Value(*item.origin_device_id) : database::Value()}};
  DORVANT_TRY(database::to_result(database::execute(database::Conn(db), upsert)));
  return {};
}

types::Result<void> drop_kept_item(SQLite::Database& db, std::string_view entity_type, std::string_view id) {
  const database::BuiltStatement drop{"DELETE FROM sync_pull_retries WHERE entity_type = ? AND entity_id = ?",
                                      {database::Value(entity_type), database::Value(id)}};
  DORVANT_TRY(database::to_result(database::execute(database::Conn(db), drop)));
  return {};
}

types::Result<std::vector<std::pair<std::string, SyncDataItem>>> stored_kept_items(SQLite::Database& db) {
  const database::BuiltStatement select{
      "SELECT entity_type, entity_id, data, version, updated_at, deleted_at, origin_device_id FROM "
      "sync_pull_retries ORDER BY entity_type, entity_id",
      {}};
  auto rows = database::run(database::Conn(db), select);
  if (!rows) return std::unexpected(types::AppError::Database(rows.error().text));
  std::vector<std::pair<std::string, SyncDataItem>> out;
  for (;;) {
    auto more = rows->next();
    if (!more) return std::unexpected(types::AppError::Database(more.error().text));
    if (!*more) return out;
    std::vector<std::optional<std::string>> text(7);
    for (int c = 0; c < 7; ++c) {
      if (c == 3) continue;
      auto v = database::FieldReader<std::optional<std::string>>::read(rows->stmt(), c, "text");
      if (!v) return std::unexpected(types::AppError::Database(v.error().text));
      text[static_cast<std::size_t>(c)] = std::move(*v);
    }
    auto version = database::FieldCodec<std::int64_t>::decode(rows->stmt(), 3, "version");
    if (!version) return std::unexpected(types::AppError::Database(version.error().text));
    auto data = types::parse_json(text[2].value_or(""));
    if (!data) continue;  // not written by this program: passed over
    out.emplace_back(text[0].value_or(""), SyncDataItem{text[1].value_or(""), std::move(*data), *version,
                                                        text[4].value_or(""), text[5], text[6]});
  }
}

}  // namespace

bool PullRetries::keep(SQLite::Database& db, std::string_view entity_type, const SyncDataItem& item) {
  load(db);
  if (auto stored = store_kept_item(db, entity_type, item); !stored) log_retry_store_failure("keep", stored.error());
  auto key = key_of(entity_type, item.id);
  if (auto found = items_.find(key); found != items_.end()) {
    found->second = item;
    return false;
  }
  if (items_.size() >= kMaxKeptItems) {
    engine_log()->warn("Not kept for a later try (already {} items wait): {} {}", items_.size(), entity_type, item.id);
    return true;
  }
  items_.emplace(std::move(key), item);
  return true;
}

void PullRetries::forget(SQLite::Database& db, std::string_view entity_type, std::string_view id) {
  load(db);
  if (items_.erase(key_of(entity_type, id)) > 0)
    if (auto dropped = drop_kept_item(db, entity_type, id); !dropped)
      log_retry_store_failure("forget", dropped.error());
}

void PullRetries::load(SQLite::Database& db) {
  if (loaded_) return;
  loaded_ = true;  // tried once: a store that cannot be read is not asked again for each row
  auto stored = stored_kept_items(db);
  if (!stored) {
    log_retry_store_failure("load", stored.error());
    return;
  }
  for (auto& [entity_type, item] : *stored) {
    auto key = key_of(entity_type, item.id);
    if (items_.contains(key) || items_.size() >= kMaxKeptItems) continue;
    items_.emplace(std::move(key), std::move(item));
  }
}

std::uint64_t PullRetries::retry(SQLite::Database& db, const ItemApplied& applied, std::string_view own_device_id) {
  load(db);
  std::uint64_t done = 0;
  for (auto it = items_.begin(); it != items_.end();) {
    const auto& [key, item] = *it;
    if (const auto stored = store_pulled_item(db, key.entity_type, item, own_device_id)) {
      if (*stored == PulledItem::Applied) {
        engine_log()->info("Kept sync item applied on a later try: {} {}", key.entity_type, item.id);
        if (applied) applied(key.entity_type, item.id);
        ++done;
      }
      if (auto dropped = drop_kept_item(db, key.entity_type, item.id); !dropped)
        log_retry_store_failure("forget", dropped.error());
      it = items_.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

// ---- pull

PullPageOutcome apply_pull_page(SQLite::Database& db, std::string_view entity_type, const SyncDataPayload& page,
                                std::optional<std::string> since, const ItemApplied& applied, PullRetries* retries,
                                std::string_view own_device_id) {
  PullPageOutcome out;
  std::optional<std::string> last_applied;
  for (const auto& item : page.items) {
    auto done = store_pulled_item(db, entity_type, item, own_device_id);
    if (done && *done == PulledItem::KeptLocal) {
      engine_log()->debug(
          "Server copy of {} {} not applied: the till's own change of it waits to be sent, or it is "
          "the till's own row",
          entity_type, item.id);
      last_applied = item.updated_at;
      ++out.kept_local;
      if (retries) retries->forget(db, entity_type, item.id);
      continue;
    }
    if (done) {
      last_applied = item.updated_at;
      ++out.applied;
      if (retries) retries->forget(db, entity_type, item.id);
      if (applied) applied(entity_type, item.id);
    } else {
      if (retries == nullptr || retries->keep(db, entity_type, item))
        engine_log()->error("❌ Failed to apply sync item {} {}: {} | data: {}", entity_type, item.id,
                            done.error().text(), loggable_item_data(item.data));
      ++out.failed;
    }
  }
  if (out.failed > 0)
    engine_log()->warn("⚠️ {} pull: {}/{} items failed to apply", entity_type, out.failed, page.items.size());
  // A page none of whose items applies is passed over (its items wait in `retries`): asking
  // for it again would bring the same items back for ever.
  if (!last_applied && !page.items.empty()) last_applied = page.items.back().updated_at;
  out.since = last_applied ? std::move(last_applied) : std::move(since);
  return out;
}

types::Result<std::uint64_t> pull_entity_type(SyncSession& s, std::string_view entity_type) {
  auto cursor = find_cursor(s.db, entity_type);
  if (!cursor) return std::unexpected(types::AppError::Database("Get cursor: database_error." + cursor.error().text()));
  std::optional<std::string> since = *cursor ? (*cursor)->last_synced_at : std::nullopt;
  engine_log()->debug("Pulling {} (since {})", entity_type, debug_optional(since));
  std::uint64_t total = 0;
  for (;;) {
    DORVANT_TRY(send(s, SyncRequestPayload{std::string(entity_type), since, kSyncPageLimit}, "SYNC_REQUEST"));
    const auto answer = DORVANT_TRY(read_answer(s));
    if (answer.kind == ServerMessageKind::Error) {
      const auto* e = answer.get<ErrorPayload>();
      engine_log()->warn("Server error during pull {}: {} — {}", entity_type, e->code, e->message);
      break;
    }
    const auto* page = answer.get<SyncDataPayload>();
    if (page == nullptr) {
      engine_log()->debug("Unexpected message during pull: {}", debug_text(answer));
      break;
    }
    engine_log()->debug("Received {} items for {} (has_more: {})", page->items.size(), entity_type, page->has_more);
    auto outcome = apply_pull_page(s.db, entity_type, *page, since, s.applied, s.retries, s.own_device_id);
    total += outcome.applied;
    DORVANT_TRY(send(s, SyncAckPayload{std::string(entity_type), page->cursor}, "SYNC_ACK"));
    if (auto saved = save_cursor(s.db, entity_type, outcome.since, page->cursor); !saved)
      return std::unexpected(types::AppError::Database("Update cursor: database_error." + saved.error().text()));
    if (!page->has_more) break;
    if (page->items.empty()) {
      engine_log()->warn("Server returned has_more=true but 0 items for {} — breaking to prevent loop", entity_type);
      break;
    }
    // The same position again would bring the same page back: the type waits for the next sync.
    if (outcome.since == since) {
      engine_log()->warn("Server returned has_more=true without moving past {} for {} — pulled again at the next sync",
                         debug_optional(since), entity_type);
      break;
    }
    since = std::move(outcome.since);
  }
  if (total > 0) engine_log()->info("📥 Pulled {} {} items", total, entity_type);
  return total;
}

// ---- push

types::Result<std::optional<PushBatch>> take_push_batch(SQLite::Database& db, std::uint32_t limit) {
  auto rows = DORVANT_TRY(get_pending_changes(db, limit));
  if (rows.empty()) return std::optional<PushBatch>();
  PushBatch batch;
  batch.ids.reserve(rows.size());
  batch.push.changeset_id = new_push({}).changeset_id;
  batch.push.changes.reserve(rows.size());
  for (const auto& row : rows) {
    batch.ids.push_back(row.id);
    batch.record_of[{row.entity_type, row.entity_id}] = row.id;
    auto change = sync_change_from_queue(row);
    if (!change) continue;
    // Queued sealed; the server keeps a client's password as entered.
    if (change->entity_type == "clients") open_client_password_for_server(change->data);
    batch.push.changes.push_back(std::move(*change));
  }
  return std::optional<PushBatch>(std::move(batch));
}

PushAckOutcome settle_push_ack(SQLite::Database& db, const PushBatch& batch, const PushAckPayload& ack,
                               const SyncEvents& events, const ItemApplied& applied) {
  PushAckOutcome out;
  const auto keep = [&](const PushResult& r) {
    if (auto it = batch.record_of.find({r.entity_type, r.entity_id}); it != batch.record_of.end())
      out.kept.push_back(it->second);
  };
  for (const auto& r : ack.results) {
    switch (r.status) {
      case PushStatus::Accepted:
        ++out.accepted;
        break;
      case PushStatus::Rejected:
        ++out.rejected;
        if (r.server_data) take_server_row(db, batch, r, applied);
        emit_conflict(events, r);
        break;
      case PushStatus::Error:
        engine_log()->warn("Push error for {} {}: {}", r.entity_type, r.entity_id, debug_optional(r.resolution));
        keep(r);
        break;
      case PushStatus::Remapped: {
        if (!r.remapped_to_id) {
          engine_log()->warn("Remapped status for {} {} but server omitted remapped_to_id", r.entity_type, r.entity_id);
          keep(r);
          break;
        }
        const bool foreign = r.resolution && r.resolution->starts_with("foreign_company_id");
        // The children that went out with the old id (in this batch or before) go again.
        if (auto remapped =
                apply_remap(db, r.entity_type, r.entity_id, *r.remapped_to_id, foreign, MovedChildren::Queue);
            !remapped) {
          engine_log()->warn("apply_remap failed for {} {} -> {}: {}", r.entity_type, r.entity_id, *r.remapped_to_id,
                             remapped.error().text());
          keep(r);
          break;
        }
        ++out.accepted;
        engine_log()->info("Remapped {} {} -> {}", r.entity_type, r.entity_id, *r.remapped_to_id);
        if (r.entity_type == "products" || r.entity_type == "groups")
          requeue_linked_discounts(db, r.entity_type, *r.remapped_to_id);
        break;
      }
    }
  }
  for (const auto id : batch.ids)
    if (std::find(out.kept.begin(), out.kept.end(), id) == out.kept.end()) out.to_mark.push_back(id);
  return out;
}

types::Result<std::pair<std::uint64_t, std::uint64_t>> push_pending_changes(SyncSession& s) {
  const std::uint64_t total = count_pending_changes(s.db).value_or(0);
  if (total != 0) emit_progress(s.events, 0, total);
  std::uint64_t pushed = 0;
  std::uint64_t conflicts = 0;
  for (;;) {
    auto batch = take_push_batch(s.db, kPushBatchLimit);
    if (!batch) return std::unexpected(types::AppError::Database("Get pending: " + batch.error().text()));
    if (!*batch) {
      engine_log()->debug("No pending changes to push");
      break;
    }
    engine_log()->info("📤 Pushing {} pending changes", (*batch)->ids.size());
    if ((*batch)->push.changes.empty()) break;
    // While the batch is in flight, a live change of one of its rows is older on the server.
    s.in_flight.clear();
    for (const auto& change : (*batch)->push.changes) s.in_flight.emplace(change.entity_type, change.entity_id);
    hold_inbox_changes_behind(s);
    auto ack = send_push_and_wait(s, (*batch)->push);
    s.in_flight.clear();
    const auto acknowledged = DORVANT_TRY(std::move(ack));
    if (!acknowledged) return std::pair{pushed, conflicts};
    const auto outcome = settle_push_ack(s.db, **batch, *acknowledged, s.events, s.applied);
    engine_log()->info("Push result: {} accepted, {} rejected", outcome.accepted, outcome.rejected);
    pushed += outcome.accepted;
    conflicts += outcome.rejected;
    emit_progress(s.events, std::min(pushed + conflicts, total), total);
    if (!outcome.kept.empty())
      engine_log()->warn("{} изменений не приняты сервером — оставляю в очереди", outcome.kept.size());
    if (auto marked = mark_synced(s.db, outcome.to_mark); !marked)
      return std::unexpected(types::AppError::Database("Mark synced: " + marked.error().text()));
    // Rows marked synced are never pushed again; one the removal leaves is removed by the next.
    (void)delete_synced_changes(s.db);
    settle_changes_behind(s, **batch, *acknowledged);
    if (outcome.to_mark.empty()) break;
  }
  return std::pair{pushed, conflicts};
}

// ---- live changes

// Whether the live change arrived while the till's own change of the row was in flight (it is
// then older on the server than the till's); each such arrival is counted once.
bool arrived_during_own_push(SyncSession& s, const ChangePayload& change) {
  auto it = s.superseded.find({change.entity_type, change.entity_id});
  if (it == s.superseded.end()) return false;
  if (--it->second == 0) s.superseded.erase(it);
  return true;
}

types::Result<void> handle_change(SyncSession& s, const ChangePayload& change) {
  const bool before_own_push = arrived_during_own_push(s, change);
  if (change.origin_device_id && !s.own_device_id.empty() && *change.origin_device_id == s.own_device_id) {
    engine_log()->debug("Skipping own change for {} {}", change.entity_type, change.entity_id);
    return send(s, ChangeAckPayload{change.entity_id}, "CHANGE_ACK");
  }
  if (before_own_push) {
    engine_log()->info("CHANGE {} {} not applied: the server takes the till's own change of it after this one",
                       change.entity_type, change.entity_id);
    return send(s, ChangeAckPayload{change.entity_id}, "CHANGE_ACK");
  }
  (void)apply_live_change(s, change);
  return send(s, ChangeAckPayload{change.entity_id}, "CHANGE_ACK");
}

}  // namespace dorvant::sync
