/*
 * Puts "upsert" changes into the sync queue for rows that are already written. Functions given
 * just an id serialise the row through the caller's connection, so they must run after the write
 * they report. The others take data or a model the caller already holds. They differ mainly in
 * where the change's version comes from: an argument, the payload or the model.
 */
#include "sync/change_record.hpp"

#include <fmt/format.h>

#include "sync/entity_mapper.hpp"
#include "sync/entity_types.hpp"
#include "sync/queue.hpp"

namespace dorvant::sync {

namespace detail {

// Runs first in save_and_queue_change, so a type whose registered table is not the entity's own
// table fails before any row is read or written.
types::Result<void> check_entity_table(std::string_view entity_type, std::string_view table) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(types::AppError::Database("Unknown entity type: " + std::string(entity_type)));
  if (type->table != table) {
    return std::unexpected(types::AppError::Database("Entity type " + std::string(entity_type) + " is table " +
                                                     std::string(type->table) + ", not " + std::string(table)));
  }
  return {};
}

}  // namespace detail

types::Result<void> queue_row_change(SQLite::Database& db, std::string_view entity_type, std::string_view entity_id,
                                     std::int64_t version) {
  const auto data = DORVANT_TRY(serialize_entity_by_id(db, entity_type, entity_id));
  if (!data) return {};
  return enqueue_sync_change(db, entity_type, entity_id, kUpsert, *data, version);
}

namespace {

// The version a row's payload carries (0 without one).
std::int64_t payload_version(const types::Json& data) {
  // A payload {"version": 7} gives 7. A missing member, or one that does not read as an integer,
  // gives 0.
  const types::Json* v = data.find("version");
  return v != nullptr && v->as_i64() ? *v->as_i64() : 0;
}

}  // namespace

types::Result<void> queue_row_as_stored(SQLite::Database& db, std::string_view entity_type,
                                        std::string_view entity_id) {
  const auto data = DORVANT_TRY(serialize_entity_by_id(db, entity_type, entity_id));
  if (!data) return {};
  return enqueue_sync_change(db, entity_type, entity_id, kUpsert, *data, payload_version(*data));
}

types::Result<void> queue_row_in_transaction(SQLite::Database& db, std::string_view entity_type,
                                             std::string_view entity_id, const types::Json& data) {
  return enqueue_sync_change_in_transaction(db, entity_type, entity_id, kUpsert, data, payload_version(data));
}

types::Result<void> queue_order_row_in_transaction(SQLite::Database& db, const entity::orders::Model& row) {
  return enqueue_sync_change_text_in_transaction(db, "orders", row.id, kUpsert, order_row_text(row), row.version);
}

types::Result<bool> touch_and_queue_row(SQLite::Database& db, std::string_view entity_type, std::string_view entity_id,
                                        std::string_view now) {
  const auto type = find_sync_entity_type(entity_type);
  if (!type) return std::unexpected(types::AppError::Database("Unknown entity type: " + std::string(entity_type)));
  // SQL cannot bind a table name, so it is quoted into the text; it comes from the registered
  // type, not from the argument. The increment happens in the statement, so no earlier read of the
  // version is needed.
  const database::BuiltStatement touch{fmt::format("UPDATE {} SET updated_at = ?, version = version + 1 WHERE id = ?",
                                                   database::quote_identifier(type->table)),
                                       {database::Value(now), database::Value(entity_id)}};
  DORVANT_TRY(database::to_result(database::execute(database::Conn(db), touch)));
  // Read after the update, so a row stored at version 4 is queued with 5. An id that matched
  // nothing changes nothing above and gives no data here, hence false.
  auto json = DORVANT_TRY(serialize_entity_by_id(db, entity_type, entity_id));
  if (!json) return false;
  DORVANT_TRY(enqueue_sync_change(db, entity_type, entity_id, kUpsert, *json, payload_version(*json)));
  return true;
}

}  // namespace dorvant::sync
