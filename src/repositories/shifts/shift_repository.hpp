#pragma once
// The shift store: `shifts` rows turned into `ShiftEntity` records (users loaded by id,
// snapshots parsed), the open shift, the writes of opening and closing (each with its change
// record, in the caller's transaction), the paged list, the closed shift at an instant and
// the removal of a shift.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/filters.hpp"
#include "records/paging.hpp"
#include "records/user_records.hpp"
#include "entity/shifts.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::repositories {

using ShiftRow = entity::shifts::Model;
using records::ShiftEntity;
using ShiftPage = records::PagedResponse<ShiftEntity>;

// DBDataNotFound("shift_not_found").
types::AppError err_shift_not_found();

// The row with its users (placeholders where they cannot be read) and snapshots (an
// unreadable opening list gives an empty list, an unreadable or "null" closing list none).
ShiftEntity build_shift_entity(ShiftRow row, const database::DataStore& store);

// Column values of a shift: every column; a missing id becomes a new UUID; an absent closing
// list is stored as the text null.
entity::shifts::ActiveModel shift_to_active_model(const ShiftEntity& shift);

// This till's open row (d_close NULL) opened last, if any. Tills that share a central server
// hold each other's shifts, and a shift's row does not say which till opened it (its device id is
// the opening user's): the till's own are those it marked in `till_opened_shifts` as it opened
// them, in the insert's transaction. Another till's open shift is never this till's.
types::Result<std::optional<ShiftRow>> find_open_shift(const database::Conn& conn);
// This till's open shift opened last, assembled; none when it has no open row.
types::Result<std::optional<ShiftEntity>> find_open_shift(const database::DataStore& store);
// The row with this id while it is still open.
types::Result<std::optional<ShiftRow>> find_open_shift_by_id(const database::Conn& conn, std::string_view id);

// Inserts the new shift, queues its change (version 1) and marks it as this till's.
types::Result<ShiftRow> create_shift(SQLite::Database& tx, const ShiftEntity& shift);

// What closing writes into the open row.
struct ShiftClosing {
  types::UtcTime d_close;
  std::string user_close_id;
  std::string data_close;  // the stored JSON text of the closing list
  std::string now;         // the row stamp text
};

// Closes the open row `id` (WHERE id = ? AND d_close IS NULL): the closing columns,
// `updated_at` and `version` + 1, then queues the change. "shift_not_found" when that row is
// not open. The opening columns are left as stored.
types::Result<ShiftRow> close_open_shift(SQLite::Database& tx, std::string_view id, const ShiftClosing& closing);

// One page of shifts (soft-deleted rows included) with the count over all pages.
types::Result<ShiftPage> list_shifts(const database::DataStore& store, const records::ShiftTableRequest& request);

// The closed, live shift with d_open <= at <= d_close opened last; none when no shift matches.
types::Result<std::optional<ShiftEntity>> find_closed_shift_at(const database::DataStore& store, types::UtcTime at);

// Removes the row for good (no change record); the number of rows removed.
types::Result<std::int64_t> delete_shift(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
