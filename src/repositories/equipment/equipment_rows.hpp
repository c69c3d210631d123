#pragma once
// The life of an equipment row (dispensers, nozzles, ports, tanks, cameras), shared by their
// repositories: find by id, save, soft-delete, restore (soft_delete_rows.hpp) and delete for good. Every write runs on
// the caller's transaction and queues the row's change record there (a permanent deletion
// queues none). Included by the equipment repositories' sources only.
//
//   auto row = DORVANT_TRY(equipment::find_row<tanks::Entity>(conn, id, Liveness::LiveOnly));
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
#include "repositories/read_scope.hpp"
#include "repositories/soft_delete_rows.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories::equipment {

// A port's soft deletion stamps `deleted_at` alone: its version and `updated_at` stay, and the
// change record carries 0.
inline constexpr sync::ChangeRule kStampDeletionOnly{sync::ChangeRule::RowVersion::Keep, false,
                                                     sync::ChangeRule::RecordVersion::Zero};

inline constexpr std::string_view kNoRowToUpdate = "None of the records are updated";

using rows::column;
using rows::find_row;
using rows::list_rows;
using rows::require_row;
using rows::restore_row;
using rows::soft_delete_row;

// Saves the form under `given_id` (which must name a stored row, live or not: otherwise the save
// fails and nothing is created) or, without one, as a new row under a fresh UUID. `deleted_at` is
// cleared, `created_at` of a stored row kept; version and stamps follow the save rule.
template <class E>
types::Result<typename E::Model> save_row(SQLite::Database& tx, std::string_view entity_type,
                                          entity::ActiveModel<E> form, const std::optional<std::string>& given_id,
                                          const sync::ChangeStamp& stamp) {
  using C = typename E::Column;
  if (given_id) {
    if (!DORVANT_TRY(find_row<E>(database::Conn(tx), *given_id, Liveness::Any)))
      return std::unexpected(types::AppError::Database(std::string(kNoRowToUpdate)));
    form.template put<C::id>(*given_id);
  } else {
    form.template put<C::id>(types::uuid_v4());
  }
  form.template put<C::deleted_at>(std::nullopt);
  return sync::save_and_queue_change(tx, entity_type, std::move(form), stamp, sync::kSave);
}

// Removes the row whatever its state; the number of rows removed. No change record.
template <class E>
types::Result<std::int64_t> delete_row_permanently(SQLite::Database& tx, std::string_view id) {
  return from_db(entity::delete_by_key<E>(database::Conn(tx), {database::Value(id)}));
}

}  // namespace dorvant::repositories::equipment
