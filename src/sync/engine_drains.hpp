#pragma once
// The housekeeping of a full sync: the first full upload that queues every local row, the
// repair of nozzles left on deleted dispensers, and the drains of the two repair lists that
// migrations fill (`_pending_discount_link_push`, `_pending_row_push`). Everything runs on the
// connection given.
//
//   auto queued = enqueue_all_local_data(db, [&](const types::Json& p) { emit("sync:progress", p); });

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// {"phase":…,"done":…,"total":…,"entity_type":…}: `done` lowered to `total` when larger (unless
// `total` is 0), a missing entity type as null.
types::Json progress_payload(std::string_view phase, std::uint64_t done, std::uint64_t total,
                             std::optional<std::string_view> entity_type);

using ProgressSink = std::function<void(const types::Json&)>;

// Queues an "upsert" of every row of every sync entity type (soft-deleted rows of a type first),
// reporting "scan" progress about a hundred times; the number queued. Failures are Database
// errors with the texts "Read <type> entities: …", "Enqueue <type> <id>: …".
[[nodiscard]] types::Result<std::uint64_t> enqueue_all_local_data(SQLite::Database& db, const ProgressSink& progress);

// Live nozzles of soft-deleted dispensers: each soft-deleted (version + 1) and queued; their ids.
[[nodiscard]] types::Result<std::vector<std::string>> repair_orphan_nozzles(SQLite::Database& db);

// Queues again every discount named in `_pending_discount_link_push` and empties it; how many.
[[nodiscard]] types::Result<std::uint64_t> drain_pending_discount_links(SQLite::Database& db);

// Queues every row named in `_pending_row_push` (version + 1, new `updated_at`), 500 a
// transaction, removing the names; the number of changes queued.
[[nodiscard]] types::Result<std::uint64_t> drain_pending_rows(SQLite::Database& db);

}  // namespace dorvant::sync
