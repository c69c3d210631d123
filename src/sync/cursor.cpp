/*
 * Stores pull positions and the full-push marker as rows of one table keyed by entity type, so the
 * marker uses the same lookup and row form as a cursor. A save looks the key up first, then
 * updates or inserts. Nothing here opens a transaction, so a caller that needs several of these
 * steps to hold together must provide one.
 */
#include "sync/cursor.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "shared/types/time_format.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

namespace st = entity::sync_status;
using database::Value;

std::string now_text(const types::Clock& clock) { return types::format_row_time(clock.now_utc()); }

// The form that writes every column of a row of `sync_status`.
st::ActiveModel status_row(std::string_view entity_type, std::optional<std::string> last_synced_at,
                           std::optional<std::string> last_cursor, std::string updated_at) {
  // Every column is put, so an update with this form replaces the whole row: passing nullopt for a
  // position writes NULL and does not keep the old value.
  st::ActiveModel am;
  am.put<st::Column::entity_type>(std::string(entity_type));
  am.put<st::Column::last_synced_at>(std::move(last_synced_at));
  am.put<st::Column::last_cursor>(std::move(last_cursor));
  am.put<st::Column::updated_at>(std::move(updated_at));
  return am;
}

}  // namespace

types::Result<std::optional<st::Model>> find_cursor(SQLite::Database& db, std::string_view entity_type) {
  auto row = entity::find_by_key<st::Entity>(database::Conn(db), {Value(entity_type)});
  if (!row) return std::unexpected(database::to_app_error(row.error()));
  return std::move(*row);
}

types::Result<void> save_cursor(SQLite::Database& db, std::string_view entity_type,
                                std::optional<std::string> last_synced_at, std::optional<std::string> last_cursor,
                                const types::Clock& clock) {
  const std::string now = now_text(clock);
  // The lookup decides between update and insert; a failed lookup returns here, before anything is
  // written.
  const auto existing = DORVANT_TRY(find_cursor(db, entity_type));
  const database::Conn conn(db);
  auto am = status_row(entity_type, std::move(last_synced_at), std::move(last_cursor), now);
  if (existing) {
    auto done = entity::update(conn, am);
    if (!done) return std::unexpected(database::to_app_error(done.error()));
  } else {
    auto done = entity::insert(conn, std::move(am));
    if (!done) return std::unexpected(database::to_app_error(done.error()));
  }
  logging::logger(kCursorTarget)->debug("Updated sync cursor for {}", entity_type);
  return {};
}

types::Result<bool> is_full_push_done(SQLite::Database& db) {
  const auto row = DORVANT_TRY(find_cursor(db, kFullPushDoneKey));
  // The marker's fields do not matter. After reset_all_cursors its last_synced_at is NULL and this
  // still returns true.
  return row.has_value();
}

types::Result<void> mark_full_push_done(SQLite::Database& db, const types::Clock& clock) {
  // Returning early keeps the first completion time and avoids inserting a second row under the
  // same key.
  if (DORVANT_TRY(is_full_push_done(db))) return {};
  const std::string now = now_text(clock);
  auto inserted = entity::insert(database::Conn(db), status_row(kFullPushDoneKey, now, std::nullopt, now));
  if (!inserted) return std::unexpected(database::to_app_error(inserted.error()));
  logging::logger(kCursorTarget)->debug("Отмечено: полная выгрузка выполнена");
  return {};
}

types::Result<void> clear_full_push_done(SQLite::Database& db) {
  auto deleted = entity::delete_by_key<st::Entity>(database::Conn(db), {Value(kFullPushDoneKey)});
  if (!deleted) return std::unexpected(database::to_app_error(deleted.error()));
  logging::logger(kCursorTarget)->debug("Отметка о полной выгрузке снята");
  return {};
}

types::Result<void> reset_all_cursors(SQLite::Database& db, const types::Clock& clock) {
  const database::Conn conn(db);
  // The rows are fetched into memory before the first update, so the loop does not modify the
  // table while a query is still walking it.
  auto rows = entity::fetch_all<st::Entity>(conn, database::Select(st::table));
  if (!rows) return std::unexpected(database::to_app_error(rows.error()));
  for (const auto& row : *rows) {
    // Writes the row's own key back with both positions NULL; `updated_at` records the reset.
    auto done = entity::update(conn, status_row(row.entity_type, std::nullopt, std::nullopt, now_text(clock)));
    if (!done) return std::unexpected(database::to_app_error(done.error()));
  }
  logging::logger(kCursorTarget)->debug("Reset all sync cursors");
  return {};
}

types::Result<void> forget_sync_progress(SQLite::Database& db, const types::Clock& clock) {
  // Deleting the marker is what makes is_full_push_done false again; the reset alone would only
  // blank its fields. If this step fails, the cursors are left untouched.
  DORVANT_TRY(clear_full_push_done(db));
  return reset_all_cursors(db, clock);
}

}  // namespace dorvant::sync
