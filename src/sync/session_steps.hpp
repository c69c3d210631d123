#pragma once
// The steps of one sync session over its WebSocket: pull of an entity type page by page, push
// of the change queue in batches, and the handling of a live CHANGE. The steps talk through a
// `SyncChannel` (the session's socket) and report to the front end through `SyncEvents`.
//
// While a pull or a push waits for its answer, a CHANGE or SYNC_NOTIFY that the server sends
// on its own is kept in the session's inbox and handled after the step, never dropped. A
// PUSH_ACK for another changeset is passed over while the push keeps waiting for its own, and so
// is a PONG: it answers the listen loop's PING, never the PUSH or the SYNC_REQUEST sent after it.
//
// A server row never replaces a row whose own change is still queued or on its way. A live
// change that arrived while the till's own change of its row was on its way, or that waited in
// the inbox when that change went, is older on the server than the till's: it is kept until the
// server's verdict on the till's change, passed over when the server takes that change (or sends
// its own row with the refusal), and applied when the server refuses it without a row. So every
// till ends with what the server holds. A server item that cannot be applied is logged
// once and kept to be tried again after the next pulls; the pull moves on past a page none of
// whose items apply, and never asks for the same position twice in a row.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/messages.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// The session's socket. Failures are General errors; those of a read have the texts
// "Read timeout (30s)", "Connection closed", "Stream ended", "Read error: …" or "Parse error: …".
class SyncChannel {
 public:
  virtual ~SyncChannel() = default;
  [[nodiscard]] virtual types::Result<void> send_text(const std::string& text) = 0;
  [[nodiscard]] virtual types::Result<ServerMessage> read_message() = 0;
};

// Front-end events: name and payload ("sync:progress", "sync:conflict", "sync:change" …).
using SyncEvents = std::function<void(std::string_view, types::Json)>;

// Told of every server item written locally (entity type, id): the integration hooks.
using ItemApplied = std::function<void(std::string_view, std::string_view)>;

inline constexpr std::uint32_t kPushBatchLimit = 500;

// Server items that could not be applied, kept (at most `kMaxKeptItems`, the newest version of
// each row) to be applied again later; in the order of the entity types, then by id. The pull's
// position moves past them, so each is kept in the store too (`sync_pull_retries`): a restart,
// clean or killed, takes them up again (`load`, and every `retry`), and they are applied once
// they can be.
class PullRetries {
 public:
  static constexpr std::size_t kMaxKeptItems = 10'000;

  // Keeps the item; true when it was not kept before (the caller logs it then, once).
  bool keep(SQLite::Database& db, std::string_view entity_type, const SyncDataItem& item);
  // The row applied after all: nothing more to retry.
  void forget(SQLite::Database& db, std::string_view entity_type, std::string_view id);
  std::size_t size() const { return items_.size(); }
  // Takes up the items kept in the store by an earlier run (once; later calls do nothing).
  void load(SQLite::Database& db);
  // Applies every kept item again (those of an earlier run among them), as a pulled item is:
  // those that apply (told to `applied`), or whose row's own change waits to be sent, or that are
  // the till's own push (`own_device_id`) coming back over a row the till holds, are forgotten.
  // The number applied.
  std::uint64_t retry(SQLite::Database& db, const ItemApplied& applied, std::string_view own_device_id = {});

 private:
  bool loaded_ = false;
  struct Key {
    std::size_t rank;  // position of the entity type in the pull order
    std::string entity_type;
    std::string id;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  static Key key_of(std::string_view entity_type, std::string_view id);
  std::map<Key, SyncDataItem> items_;
};

struct SyncSession {
  SQLite::Database& db;
  SyncChannel& channel;
  SyncEvents events;
  std::string own_device_id;
  // Server messages that arrived while a step waited for its answer, in arrival order.
  std::deque<ServerMessage> inbox;
  // Entity types to pull again: a live change of theirs could not be applied.
  std::set<std::string> repull;
  // Optional: called after each pulled or live item that was applied.
  ItemApplied applied;
  // Optional: where items that cannot be applied wait for a later try (the engine's, so they
  // outlive the session).
  PullRetries* retries = nullptr;
  // The rows of the batch the push has sent and not yet seen acknowledged.
  std::set<std::pair<std::string, std::string>> in_flight{};
  // How many of the next live changes of a row, in the inbox, are older on the server than the
  // till's own change of it that went after them: they are acknowledged, not applied.
  std::map<std::pair<std::string, std::string>, int> superseded{};
  // The newest of those changes of each row, kept until the server's verdict on the till's
  // change: applied when the server refuses that change without its own row.
  std::map<std::pair<std::string, std::string>, ChangePayload> behind_own{};
};

// ---- pull

struct PullPageOutcome {
  std::uint64_t applied = 0;
  std::uint64_t failed = 0;
  std::uint64_t kept_local = 0;      // rows whose own change waits to be sent: left as they are
  std::optional<std::string> since;  // the position the next request starts from
};

// Applies a page's items as items of `entity_type`; the new position is the `updated_at` of
// the last item applied (or left for the till's own queued change), so failed items after it are
// asked again; when none of the items applies it is the page's last item's, so a page that
// cannot be applied is passed over. Failed items go to `retries` (logged when new there). An
// item is left as the till holds it when the till's own change of its row waits to be sent, or
// when it is the till's own push (`origin_device_id` is `own_device_id`) coming back over a row
// the till holds: the till's row is that copy or newer. The check and the write of each item go
// in one write transaction.
PullPageOutcome apply_pull_page(SQLite::Database& db, std::string_view entity_type, const SyncDataPayload& page,
                                std::optional<std::string> since, const ItemApplied& applied = {},
                                PullRetries* retries = nullptr, std::string_view own_device_id = {});

// Pulls the type from its stored position, page by page (acknowledged, cursor saved after
// each); the number of items applied.
[[nodiscard]] types::Result<std::uint64_t> pull_entity_type(SyncSession& session, std::string_view entity_type);

// ---- push

struct PushBatch {
  std::vector<std::int32_t> ids;                                          // every record, batch order
  std::map<std::pair<std::string, std::string>, std::int32_t> record_of;  // (type, id) → last record
  PushPayload push;                                                       // records whose data parses
};

// The oldest pending records, at most `limit`; none when the queue is empty.
[[nodiscard]] types::Result<std::optional<PushBatch>> take_push_batch(SQLite::Database& db, std::uint32_t limit);

struct PushAckOutcome {
  std::uint32_t accepted = 0;
  std::uint32_t rejected = 0;
  std::vector<std::int32_t> to_mark;  // delivered: marked synced
  std::vector<std::int32_t> kept;     // stay pending: error results, remaps not carried out
};

// Handles the server's verdicts on a batch: rejected rows take the server's data (told to
// `applied`, the integration hooks, as a pulled row is) and raise "sync:conflict"; remaps re-key
// the local rows. A change whose remap failed or named no new id stays pending, like one the
// server answered with error. A rejected row whose newer change was queued meanwhile keeps that
// change: the server's row is not applied, the newer change goes with the next batch.
PushAckOutcome settle_push_ack(SQLite::Database& db, const PushBatch& batch, const PushAckPayload& ack,
                               const SyncEvents& events, const ItemApplied& applied = {});

// Pushes the queue in batches until it is empty or a pass delivers nothing: (pushed, conflicts).
[[nodiscard]] types::Result<std::pair<std::uint64_t, std::uint64_t>> push_pending_changes(SyncSession& session);

// ---- live changes

// A CHANGE from another device: applied, acknowledged, told to the front end. One that cannot
// be applied is logged and its entity type marked for a new pull. Our own changes coming back,
// and changes of a row whose own change is queued or in flight, are acknowledged and not applied
// (those behind a change in flight wait in `behind_own` for the verdict on it).
[[nodiscard]] types::Result<void> handle_change(SyncSession& session, const ChangePayload& change);

}  // namespace dorvant::sync
