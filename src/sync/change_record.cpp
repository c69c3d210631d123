#include "sync/change_record.hpp"

#include "sync/entity_mapper.hpp"
#include "sync/entity_types.hpp"
#include "sync/queue.hpp"

namespace dorvant::sync {

namespace detail {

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
  auto data = serialize_entity_by_id(db, entity_type, entity_id);
  if (!data) return std::unexpected(data.error());
  if (!*data) return {};
  return enqueue_sync_change(db, entity_type, entity_id, kUpsert, **data, version);
}

}  // namespace dorvant::sync
