#pragma once
// The life of an equipment row (dispensers, nozzles, ports, tanks, cameras), shared by their
// repositories: find by id, save, soft-delete, restore and delete for good. Every write runs on
// the caller's transaction and queues the row's change record there (a permanent deletion
// queues none). Included by the equipment repositories' sources only.
//
//   auto row = DORVANT_TRY(equipment::find_row<tanks::Entity>(conn, id, equipment::RowScope::Live));
//   return equipment::soft_delete_row<tanks::Entity>(tx, "tanks", id, now, err_tank_not_found);
//
// A save with a stored id rewrites that row (live or soft-deleted: it comes back to life); an id
// that names no row is a database error and nothing is created.

#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>
#include <string_view>

#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "repositories/db_result.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories::equipment {

enum class RowScope { Live, Any };

// A port's soft deletion stamps `deleted_at` alone: its version and `updated_at` stay, and the
// change record carries 0.
inline constexpr sync::ChangeRule kStampDeletionOnly{sync::ChangeRule::RowVersion::Keep, false,
                                                     sync::ChangeRule::RecordVersion::Zero};

inline constexpr std::string_view kNoRowToUpdate = "None of the records are updated";

template <class E>
database::ColumnRef column(typename E::Column c) {
  return database::ColumnRef(E::info, static_cast<std::size_t>(c));
}

template <class E>
types::Result<std::optional<typename E::Model>> find_row(const database::Conn& conn, std::string_view id,
                                                         RowScope scope) {
  using C = typename E::Column;
  database::Select select(E::info);
  select.where(database::eq(column<E>(C::id), database::Value(id)));
  if (scope == RowScope::Live) select.where(database::is_null(column<E>(C::deleted_at)));
  return from_db(entity::fetch_one<E>(conn, std::move(select)));
}

template <class E>
types::Result<std::vector<typename E::Model>> list_rows(const database::Conn& conn, RowScope scope) {
  database::Select select(E::info);
  if (scope == RowScope::Live) select.where(database::is_null(column<E>(E::Column::deleted_at)));
  return from_db(entity::fetch_all<E>(conn, select));
}

template <class E, class NotFound>
types::Result<typename E::Model> require_row(const database::Conn& conn, std::string_view id, RowScope scope,
                                             NotFound&& not_found) {
  auto row = DORVANT_TRY(find_row<E>(conn, id, scope));
  if (!row) return std::unexpected(not_found());
  return std::move(*row);
}

// Saves the form under `given_id` (which must name a stored row, live or not: otherwise the save
// fails and nothing is created) or, without one, as a new row under a fresh UUID. `deleted_at` is
// cleared, `created_at` of a stored row kept; version and stamps follow the save rule.
template <class E>
types::Result<typename E::Model> save_row(SQLite::Database& tx, std::string_view entity_type,
                                          entity::ActiveModel<E> form, const std::optional<std::string>& given_id,
                                          const sync::ChangeStamp& stamp) {
  using C = typename E::Column;
  if (given_id) {
    if (!DORVANT_TRY(find_row<E>(database::Conn(tx), *given_id, RowScope::Any)))
      return std::unexpected(types::AppError::Database(std::string(kNoRowToUpdate)));
    form.template put<C::id>(*given_id);
  } else {
    form.template put<C::id>(types::uuid_v4());
  }
  form.template put<C::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, entity_type, std::move(form), stamp, sync::kSave);
}

// Soft deletion of the live row: `deleted_at` and `updated_at` now, version + 1, queued as 0.
template <class E, class NotFound>
types::Result<typename E::Model> soft_delete_row(SQLite::Database& tx, std::string_view entity_type,
                                                 std::string_view id, std::string_view now, NotFound&& not_found) {
  using C = typename E::Column;
  auto stored = DORVANT_TRY(require_row<E>(database::Conn(tx), id, RowScope::Live, not_found));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = entity::ActiveModel<E>::from_model(std::move(stored));
  form.template put<C::deleted_at>(std::string(now));
  return sync::save_and_queue_change(tx, entity_type, std::move(form), stamp, sync::kSoftDeletion);
}

// Restoration of the row, live or not: `deleted_at` cleared, `updated_at` now, version + 1.
template <class E, class NotFound>
types::Result<typename E::Model> restore_row(SQLite::Database& tx, std::string_view entity_type, std::string_view id,
                                             std::string_view now, NotFound&& not_found) {
  using C = typename E::Column;
  auto stored = DORVANT_TRY(require_row<E>(database::Conn(tx), id, RowScope::Any, not_found));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = entity::ActiveModel<E>::from_model(std::move(stored));
  form.template put<C::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, entity_type, std::move(form), stamp, sync::kRestoration);
}

// Removes the row whatever its state; the number of rows removed. No change record.
template <class E>
types::Result<std::int64_t> delete_row_permanently(SQLite::Database& tx, std::string_view id) {
  return from_db(entity::delete_by_key<E>(database::Conn(tx), {database::Value(id)}));
}

}  // namespace dorvant::repositories::equipment
