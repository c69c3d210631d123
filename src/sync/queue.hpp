#pragma once
// The change queue `sync_queue`: the local log of row changes still to reach the central server,
// at most one pending change per row. Every operation runs on the connection it is given (a
// pooled connection or the caller's open transaction) and fails with AppError Database carrying
// the database's text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entity/sync_queue.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/json.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

inline constexpr std::string_view kUpsert = "upsert";

// Queues a change of one row: the row's pending changes are removed and the new one inserted,
// both or neither (one savepoint). `updated_at` and `created_at` are the current time as
// "2026-03-01T08:15:00.250+00:00". A failure is logged as a warning and returned.
[[nodiscard]] types::Result<void> enqueue_sync_change(SQLite::Database& db, std::string_view entity_type,
                                                      std::string_view entity_id, std::string_view action,
                                                      const types::Json& data, std::int64_t version,
                                                      const types::Clock& clock = types::SystemClock::instance());

// The same for a writer that rolls its whole transaction back on any failure (the queueing of a
// whole order with its rows): the removal and the insert take no savepoint of their own.
[[nodiscard]] types::Result<void> enqueue_sync_change_in_transaction(
    SQLite::Database& db, std::string_view entity_type, std::string_view entity_id, std::string_view action,
    const types::Json& data, std::int64_t version, const types::Clock& clock = types::SystemClock::instance());

// The first change of a row made in the caller's transaction under an id made for it there (a
// new order, a new payment): no change record can name the id yet, so none is removed first.
[[nodiscard]] types::Result<void> enqueue_new_row_in_transaction(
    SQLite::Database& db, std::string_view entity_type, std::string_view entity_id, std::string_view action,
    const types::Json& data, std::int64_t version, const types::Clock& clock = types::SystemClock::instance());

// The two above with the data already written as compact JSON text.
[[nodiscard]] types::Result<void> enqueue_sync_change_text_in_transaction(
    SQLite::Database& db, std::string_view entity_type, std::string_view entity_id, std::string_view action,
    std::string_view data, std::int64_t version, const types::Clock& clock = types::SystemClock::instance());
[[nodiscard]] types::Result<void> enqueue_new_row_text_in_transaction(
    SQLite::Database& db, std::string_view entity_type, std::string_view entity_id, std::string_view action,
    std::string_view data, std::int64_t version, const types::Clock& clock = types::SystemClock::instance());

// One row's change as compact JSON text, for the queueing of several rows at once.
struct SyncRowText {
  std::string entity_id;
  std::string data;
  std::int64_t version = 0;
};

// The "upsert" changes of several rows of one entity type (an order's lines), in a writer's
// transaction that it rolls back whole on any failure: the pending changes of all of them are
// removed by one statement, then each is inserted, in the rows' order. The same records as
// enqueue_sync_change_text_in_transaction for each row in turn.
[[nodiscard]] types::Result<void> enqueue_sync_changes_text_in_transaction(
    SQLite::Database& db, std::string_view entity_type, std::span<const SyncRowText> rows,
    const types::Clock& clock = types::SystemClock::instance());

// enqueue_sync_change with the data already written as compact JSON text.
[[nodiscard]] types::Result<void> enqueue_sync_change_text(SQLite::Database& db, std::string_view entity_type,
                                                           std::string_view entity_id, std::string_view action,
                                                           std::string_view data, std::int64_t version,
                                                           const types::Clock& clock = types::SystemClock::instance());

// Whether a change of this row waits to be sent.
[[nodiscard]] types::Result<bool> has_pending_change(SQLite::Database& db, std::string_view entity_type,
                                                     std::string_view entity_id);

// Whether a change of this row other than the record `sent` waits to be sent: one queued after
// `sent` went out (queueing the row again replaced that record by a new one).
[[nodiscard]] types::Result<bool> has_pending_change_besides(SQLite::Database& db, std::string_view entity_type,
                                                             std::string_view entity_id, std::int32_t sent);

// Changes not yet synced.
[[nodiscard]] types::Result<std::uint64_t> count_pending_changes(SQLite::Database& db);

// The pending changes, lowest id first, at most `limit` of them.
[[nodiscard]] types::Result<std::vector<entity::sync_queue::Model>> get_pending_changes(SQLite::Database& db,
                                                                                        std::uint32_t limit);

// Marks these changes synced; ids that no longer exist are passed over. All or none.
[[nodiscard]] types::Result<void> mark_synced(SQLite::Database& db, std::span<const std::int32_t> ids);

// Removes every synced change.
[[nodiscard]] types::Result<void> delete_synced_changes(SQLite::Database& db);

}  // namespace dorvant::sync
