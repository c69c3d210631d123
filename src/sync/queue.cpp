#include "sync/queue.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "entity/crud.hpp"
#include "shared/types/time_format.hpp"
#include "sync/savepoint.hpp"
#include "sync/sync_log.hpp"

namespace dorvant::sync {
namespace {

namespace q = entity::sync_queue;
using database::Value;
using types::AppError;

// Ids per UPDATE when marking: well below SQLite's parameter limit.
constexpr std::size_t kMarkChunk = 500;

database::Condition pending_of(std::string_view entity_type, std::string_view entity_id) {
  return database::all_of({database::eq(q::ref(q::Column::entity_type), Value(entity_type)),
                           database::eq(q::ref(q::Column::entity_id), Value(entity_id)),
                           database::eq(q::ref(q::Column::synced), Value(false))});
}

types::Result<void> dedup(const database::Conn& conn, std::string_view entity_type, std::string_view entity_id) {
  // The text is the same for every change: built once; its values are bound in the condition's
  // order (type, id, not synced).
  static const auto text = database::delete_statement(q::table, pending_of("", ""));
  auto stmt = text ? database::DbResult<database::BuiltStatement>(
                         database::BuiltStatement{text->sql, {Value(entity_type), Value(entity_id), Value(false)}})
                   : std::unexpected(text.error());
  auto done = stmt ? database::execute(conn, *stmt) : std::unexpected(stmt.error());
  if (!done) {
    logging::logger(kQueueTarget)->warn("Failed to dedup sync_queue: {}", done.error().text);
    return std::unexpected(database::to_app_error(done.error()));
  }
  return {};
}

types::Result<void> insert_change(const database::Conn& conn, std::string_view entity_type, std::string_view entity_id,
                                  std::string_view action, std::string_view data, std::int64_t version,
                                  const std::string& now) {
  q::ActiveModel am;
  am.put<q::Column::entity_type>(std::string(entity_type));
  am.put<q::Column::entity_id>(std::string(entity_id));
  am.put<q::Column::action>(std::string(action));
  am.put<q::Column::data>(std::string(data));
  am.put<q::Column::version>(version);
  am.put<q::Column::updated_at>(now);
  am.put<q::Column::synced>(false);
  am.put<q::Column::created_at>(now);
  if (auto done = entity::insert(conn, std::move(am)); !done) {
    logging::logger(kQueueTarget)->warn("Failed to insert sync_queue entry: {}", done.error().text);
    return std::unexpected(database::to_app_error(done.error()));
  }
  return {};
}

}  // namespace

types::Result<void> enqueue_sync_change_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                       std::string_view entity_id, std::string_view action,
                                                       const types::Json& data, std::int64_t version,
                                                       const types::Clock& clock) {
  return enqueue_sync_change_text_in_transaction(db, entity_type, entity_id, action, types::to_json_text(data), version,
                                                 clock);
}

types::Result<void> enqueue_sync_change_text_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                            std::string_view entity_id, std::string_view action,
                                                            std::string_view data, std::int64_t version,
                                                            const types::Clock& clock) {
  const std::string now = types::format_row_time(clock.now_utc());
  const database::Conn conn(db);
  DORVANT_TRY(dedup(conn, entity_type, entity_id));
  DORVANT_TRY(insert_change(conn, entity_type, entity_id, action, data, version, now));
  logging::logger(kQueueTarget)->trace("Enqueued sync change: {} {} ({})", action, entity_type, entity_id);
  return {};
}

types::Result<void> enqueue_sync_changes_text_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                             std::span<const SyncRowText> rows,
                                                             const types::Clock& clock) {
  if (rows.empty()) return {};
  const database::Conn conn(db);
  if (rows.size() == 1) {
    DORVANT_TRY(dedup(conn, entity_type, rows.front().entity_id));
  } else {
    // The pending changes of every row: the condition of `dedup` with the ids as IN lists of
    // kMarkChunk ids at most (an order of many lines stays below SQLite's parameter limit).
    // `synced` is compared as a value (unary +), not through its index: the rows are found by
    // the (type, id) index, as `dedup` finds them, not among every pending change.
    thread_local std::unordered_map<std::size_t, std::string> texts;
    for (std::size_t from = 0; from < rows.size(); from += kMarkChunk) {
      const auto chunk = rows.subspan(from, std::min(kMarkChunk, rows.size() - from));
      auto& text = texts[chunk.size()];
      if (text.empty()) {
        text = "DELETE FROM \"sync_queue\" WHERE +\"synced\" = ? AND \"entity_type\" = ? AND \"entity_id\" IN (?";
        for (std::size_t i = 1; i < chunk.size(); ++i) text += ", ?";
        text += ")";
      }
      database::BuiltStatement statement{text, {Value(false), Value(entity_type)}};
      statement.binds.reserve(chunk.size() + 2);
      for (const auto& row : chunk) statement.binds.emplace_back(std::string_view(row.entity_id));
      if (auto done = database::execute(conn, statement); !done) {
        logging::logger(kQueueTarget)->warn("Failed to dedup sync_queue: {}", done.error().text);
        return std::unexpected(database::to_app_error(done.error()));
      }
    }
  }
  for (const auto& row : rows) {
    DORVANT_TRY(insert_change(conn, entity_type, row.entity_id, kUpsert, row.data, row.version,
                              types::format_row_time(clock.now_utc())));
    logging::logger(kQueueTarget)->trace("Enqueued sync change: {} {} ({})", kUpsert, entity_type, row.entity_id);
  }
  return {};
}

types::Result<void> enqueue_new_row_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                   std::string_view entity_id, std::string_view action,
                                                   const types::Json& data, std::int64_t version,
                                                   const types::Clock& clock) {
  return enqueue_new_row_text_in_transaction(db, entity_type, entity_id, action, types::to_json_text(data), version,
                                             clock);
}

types::Result<void> enqueue_new_row_text_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                                        std::string_view entity_id, std::string_view action,
                                                        std::string_view data, std::int64_t version,
                                                        const types::Clock& clock) {
  const std::string now = types::format_row_time(clock.now_utc());
  DORVANT_TRY(insert_change(database::Conn(db), entity_type, entity_id, action, data, version, now));
  logging::logger(kQueueTarget)->trace("Enqueued sync change: {} {} ({})", action, entity_type, entity_id);
  return {};
}

types::Result<void> enqueue_sync_change_text(SQLite::Database& db, std::string_view entity_type,
                                             std::string_view entity_id, std::string_view action, std::string_view data,
                                             std::int64_t version, const types::Clock& clock) {
  const std::string now = types::format_row_time(clock.now_utc());
  auto scope = Savepoint::begin(db, "enqueue_sync_change");
  if (!scope) {
    logging::logger(kQueueTarget)->warn("Failed to dedup sync_queue: {}", scope.error().text());
    return std::unexpected(scope.error());
  }
  const database::Conn conn(db);
  DORVANT_TRY(dedup(conn, entity_type, entity_id));
  DORVANT_TRY(insert_change(conn, entity_type, entity_id, action, data, version, now));
  if (auto done = scope->release(); !done) {
    logging::logger(kQueueTarget)->warn("Failed to insert sync_queue entry: {}", done.error().text());
    return std::unexpected(done.error());
  }
  logging::logger(kQueueTarget)->trace("Enqueued sync change: {} {} ({})", action, entity_type, entity_id);
  return {};
}

types::Result<void> enqueue_sync_change(SQLite::Database& db, std::string_view entity_type, std::string_view entity_id,
                                        std::string_view action, const types::Json& data, std::int64_t version,
                                        const types::Clock& clock) {
  return enqueue_sync_change_text(db, entity_type, entity_id, action, types::to_json_text(data), version, clock);
}

types::Result<bool> has_pending_change(SQLite::Database& db, std::string_view entity_type, std::string_view entity_id) {
  database::Select select(q::table);
  select.where(pending_of(entity_type, entity_id));
  auto stmt = select.build_count();
  if (!stmt) return std::unexpected(database::to_app_error(stmt.error()));
  auto n = database::query_integer(database::Conn(db), *stmt);
  if (!n) return std::unexpected(database::to_app_error(n.error()));
  return *n > 0;
}

types::Result<bool> has_pending_change_besides(SQLite::Database& db, std::string_view entity_type,
                                               std::string_view entity_id, std::int32_t sent) {
  database::Select select(q::table);
  select.where(
      database::all_of({pending_of(entity_type, entity_id), database::ne(q::ref(q::Column::id), Value(sent))}));
  auto stmt = select.build_count();
  if (!stmt) return std::unexpected(database::to_app_error(stmt.error()));
  auto n = database::query_integer(database::Conn(db), *stmt);
  if (!n) return std::unexpected(database::to_app_error(n.error()));
  return *n > 0;
}

types::Result<std::uint64_t> count_pending_changes(SQLite::Database& db) {
  database::Select select(q::table);
  select.where(database::eq(q::ref(q::Column::synced), Value(false)));
  auto stmt = select.build_count();
  if (!stmt) return std::unexpected(database::to_app_error(stmt.error()));
  auto n = database::query_integer(database::Conn(db), *stmt);
  if (!n) return std::unexpected(database::to_app_error(n.error()));
  return static_cast<std::uint64_t>(*n);
}

types::Result<std::vector<q::Model>> get_pending_changes(SQLite::Database& db, std::uint32_t limit) {
  database::Select select(q::table);
  select.where(database::eq(q::ref(q::Column::synced), Value(false))).order_by(q::ref(q::Column::id)).limit(limit);
  auto rows = entity::fetch_all<q::Entity>(database::Conn(db), select);
  if (!rows) return std::unexpected(database::to_app_error(rows.error()));
  return std::move(*rows);
}

types::Result<void> mark_synced(SQLite::Database& db, std::span<const std::int32_t> ids) {
  if (ids.empty()) return {};
  auto scope = DORVANT_TRY(Savepoint::begin(db, "mark_synced"));
  const database::Conn conn(db);
  const std::pair<std::size_t, Value> set{static_cast<std::size_t>(q::Column::synced), Value(true)};
  for (std::size_t from = 0; from < ids.size(); from += kMarkChunk) {
    std::vector<Value> chunk;
    for (std::size_t i = from; i < ids.size() && i < from + kMarkChunk; ++i) chunk.emplace_back(ids[i]);
    auto stmt = database::update_statement(q::table, std::span(&set, 1),
                                           database::is_in(q::ref(q::Column::id), std::move(chunk)));
    auto done = stmt ? database::execute(conn, *stmt) : std::unexpected(stmt.error());
    if (!done) return std::unexpected(database::to_app_error(done.error()));
  }
  return scope.release();
}

types::Result<void> delete_synced_changes(SQLite::Database& db) {
  auto stmt = database::delete_statement(q::table, database::eq(q::ref(q::Column::synced), Value(true)));
  auto done = stmt ? database::execute(database::Conn(db), *stmt) : std::unexpected(stmt.error());
  if (!done) return std::unexpected(database::to_app_error(done.error()));
  return {};
}

}  // namespace dorvant::sync
