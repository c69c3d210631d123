#pragma once
// What a command does with a synchronised row it changes, inside its own transaction: stamp the
// row, write it, serialise it as the transaction now sees it and queue its "upsert" change. Any
// failure comes back to the command, whose rollback then leaves neither the row nor the change.
//
//   auto tx = store.begin();
//   auto saved = sync::save_and_queue_change(tx->db(), "marks", std::move(form), stamp);
//   if (!saved) return std::unexpected(saved.error());   // tx rolls back when dropped
//   DORVANT_TRY(tx->commit());

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

#include "entity/crud.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::sync {

// Who changes the row, and when (the row stamp text, "2026-03-01T08:15:00.250+00:00").
struct ChangeStamp {
  std::string device_id;
  std::string now;
};

// Serialises the row (by entity type and id, as `db` sees it) and queues its "upsert" change with
// this version. No row: nothing is queued.
[[nodiscard]] types::Result<void> queue_row_change(SQLite::Database& db, std::string_view entity_type,
                                                   std::string_view entity_id, std::int64_t version);

namespace detail {

[[nodiscard]] types::Result<void> check_entity_table(std::string_view entity_type, std::string_view table);

template <class E>
void stamp(entity::ActiveModel<E>& row, const ChangeStamp& s, const std::optional<typename E::Model>& stored) {
  using C = typename E::Column;
  using entity::SlotState;
  if constexpr (requires { C::device_id; }) row.template put<C::device_id>(s.device_id);
  if constexpr (requires { C::updated_at; }) row.template put<C::updated_at>(s.now);
  if constexpr (requires { C::version; }) {
    if (stored) {
      row.template put<C::version>(stored->version + 1);
    } else if (row.state(C::version) == SlotState::NotSet) {
      row.template put<C::version>(1);
    }
  }
  if constexpr (requires { C::created_at; }) {
    if (!stored && row.state(C::created_at) == SlotState::NotSet) row.template put<C::created_at>(s.now);
  }
}

}  // namespace detail

// Stamps and saves a row, then queues its change, all on `tx`:
//  - a row whose key is stored is updated: `version` becomes the stored version + 1;
//  - otherwise it is inserted: `version` 1 and `created_at` now, unless the form sets them;
//  - `updated_at` becomes now, and `device_id` this device where the table has that column.
// Returns the row as stored.
template <entity::EntityType E>
[[nodiscard]] types::Result<typename E::Model> save_and_queue_change(SQLite::Database& tx, std::string_view entity_type,
                                                                     entity::ActiveModel<E> row,
                                                                     const ChangeStamp& stamp) {
  DORVANT_TRY(detail::check_entity_table(entity_type, E::name));
  const database::Conn conn(tx);
  const auto key = row.key_value();
  if (!key) return std::unexpected(types::AppError::Database("the row to save has no key"));
  auto stored = entity::find_by_key<E>(conn, *key);
  if (!stored) return std::unexpected(database::to_app_error(stored.error()));
  detail::stamp<E>(row, stamp, *stored);
  if (*stored) {
    if (auto done = entity::update(conn, row); !done) return std::unexpected(database::to_app_error(done.error()));
  } else {
    if (auto done = entity::insert(conn, row); !done) return std::unexpected(database::to_app_error(done.error()));
  }
  auto saved = entity::find_by_key<E>(conn, *key);
  if (!saved) return std::unexpected(database::to_app_error(saved.error()));
  if (!*saved) return std::unexpected(database::to_app_error(database::inserted_item_not_found_error()));
  DORVANT_TRY(queue_row_change(tx, entity_type, (*saved)->id, (*saved)->version));
  return std::move(**saved);
}

}  // namespace dorvant::sync
