#pragma once
// Sync cursors and the full-upload marker, kept in `sync_status`: one row per entity type with
// the position its next pull starts from, and the marker row "__full_push_done__" whose mere
// existence says that the first full upload was done. Failures are AppError Database carrying
// the database's text; nothing is logged on failure.

#include <optional>
#include <string>
#include <string_view>

#include "entity/sync_status.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

inline constexpr std::string_view kFullPushDoneKey = "__full_push_done__";

[[nodiscard]] types::Result<std::optional<entity::sync_status::Model>> find_cursor(SQLite::Database& db,
                                                                                   std::string_view entity_type);

// Creates or overwrites the row of the entity type (none writes NULL).
[[nodiscard]] types::Result<void> save_cursor(SQLite::Database& db, std::string_view entity_type,
                                              std::optional<std::string> last_synced_at,
                                              std::optional<std::string> last_cursor,
                                              const types::Clock& clock = types::SystemClock::instance());

[[nodiscard]] types::Result<bool> is_full_push_done(SQLite::Database& db);
// Inserts the marker unless it exists (an existing marker keeps its time).
[[nodiscard]] types::Result<void> mark_full_push_done(SQLite::Database& db,
                                                      const types::Clock& clock = types::SystemClock::instance());
[[nodiscard]] types::Result<void> clear_full_push_done(SQLite::Database& db);
// Clears both position fields of every row, the marker's included (the marker stays).
[[nodiscard]] types::Result<void> reset_all_cursors(SQLite::Database& db,
                                                    const types::Clock& clock = types::SystemClock::instance());
// clear_full_push_done, then reset_all_cursors.
[[nodiscard]] types::Result<void> forget_sync_progress(SQLite::Database& db,
                                                       const types::Clock& clock = types::SystemClock::instance());

}  // namespace dorvant::sync
