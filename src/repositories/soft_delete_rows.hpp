#pragma once
// The rows of a soft-deletable synchronised table (an `id` key, `deleted_at`, `device_id` and the
// sync stamps): find by id, list, require, soft-delete and restore. Every write runs on the
// caller's transaction and queues the row's change record there.
//
//   auto row = DORVANT_TRY(rows::require_row<units::Entity>(conn, id, Liveness::LiveOnly, err_unit_not_found));
//   return rows::soft_delete_row<tanks::Entity>(tx, "tanks", id, now, err_tank_not_found);

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/statement.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/read_scope.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories::rows {

template <class E>
database::ColumnRef column(typename E::Column c) {
  return database::ColumnRef(E::info, static_cast<std::size_t>(c));
}

// The row with this id (a soft-deleted one too for Liveness::Any), or none.
template <class E>
types::Result<std::optional<typename E::Model>> find_row(const database::Conn& conn, std::string_view id,
                                                         Liveness scope) {
  using C = typename E::Column;
  database::Select select(E::info);
  select.where(database::eq(column<E>(C::id), database::Value(id)));
  if (scope == Liveness::LiveOnly) select.where(database::is_null(column<E>(C::deleted_at)));
  return from_db(entity::fetch_one<E>(conn, std::move(select)));
}

// Every row, or the live ones, in the table's order.
template <class E>
types::Result<std::vector<typename E::Model>> list_rows(const database::Conn& conn, Liveness scope) {
  database::Select select(E::info);
  if (scope == Liveness::LiveOnly) select.where(database::is_null(column<E>(E::Column::deleted_at)));
  return from_db(entity::fetch_all<E>(conn, select));
}

// The row, or the error `not_found()` gives.
template <class E, class NotFound>
types::Result<typename E::Model> require_row(const database::Conn& conn, std::string_view id, Liveness scope,
                                             NotFound&& not_found) {
  auto row = DORVANT_TRY(find_row<E>(conn, id, scope));
  if (!row) return std::unexpected(not_found());
  return std::move(*row);
}

// Soft deletion of the live row: `deleted_at` and `updated_at` now, version + 1, queued as 0.
template <class E, class NotFound>
types::Result<typename E::Model> soft_delete_row(SQLite::Database& tx, std::string_view entity_type,
                                                 std::string_view id, std::string_view now, NotFound&& not_found) {
  using C = typename E::Column;
  auto stored = DORVANT_TRY(require_row<E>(database::Conn(tx), id, Liveness::LiveOnly, not_found));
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
  auto stored = DORVANT_TRY(require_row<E>(database::Conn(tx), id, Liveness::Any, not_found));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = entity::ActiveModel<E>::from_model(std::move(stored));
  form.template put<C::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, entity_type, std::move(form), stamp, sync::kRestoration);
}

// Removes the row whatever its state; the number of rows removed. No change record.
template <class E>
types::Result<std::int64_t> delete_row_permanently(const database::Conn& conn, std::string_view id) {
  return from_db(entity::delete_by_key<E>(conn, {database::Value(id)}));
}

}  // namespace dorvant::repositories::rows
