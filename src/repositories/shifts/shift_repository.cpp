#include "repositories/shifts/shift_repository.hpp"

#include <SQLiteCpp/Database.h>

#include "entity/crud.hpp"
#include "database/statement.hpp"
#include "database/statement_error.hpp"
#include "repositories/db_result.hpp"
#include "repositories/shifts/shift_errors.hpp"
#include "repositories/users/user_repository.hpp"
#include "shared/types/ids.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

namespace shifts = entity::shifts;
using database::Value;
template <class T>
using Result = types::Result<T>;

namespace {

database::Condition is_open() { return database::is_null(shifts::ref(shifts::Column::d_close)); }

void add_range(database::Select& select, shifts::Column column, const std::optional<records::DateRange>& range) {
  if (!range) return;
  select.where(database::ge(shifts::ref(column), Value(range->from)));
  select.where(database::le(shifts::ref(column), Value(range->to)));
}

void add_equal(database::Select& select, shifts::Column column, const std::optional<std::string>& value) {
  if (value) select.where(database::eq(shifts::ref(column), Value(*value)));
}

database::Select filtered_shifts(const records::ShiftFilter& f) {
  database::Select select(shifts::table);
  add_equal(select, shifts::Column::id, f.id);
  add_equal(select, shifts::Column::user_open_id, f.user_open_id);
  add_equal(select, shifts::Column::user_close_id, f.user_close_id);
  add_range(select, shifts::Column::d_open, f.d_open);
  add_range(select, shifts::Column::d_close, f.d_close);
  return select;
}

std::vector<ShiftEntity> assemble_all(std::vector<ShiftRow> rows, const database::DataStore& store) {
  std::vector<ShiftEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(build_shift_entity(std::move(row), store));
  return out;
}

}  // namespace

types::AppError err_shift_not_found() { return types::AppError::DBDataNotFound(error_codes::kShiftNotFound); }

ShiftEntity build_shift_entity(ShiftRow row, const database::DataStore& store) {
  ShiftEntity shift;
  shift.user_open = load_user_with_roles(store, row.user_open_id);
  if (row.user_close_id) shift.user_close = load_user_with_roles(store, *row.user_close_id);
  shift.data_open = records::read_shift_data_text(row.data_open).value_or(std::vector<records::ShiftData>{});
  if (row.data_close) shift.data_close = records::read_shift_data_text(*row.data_close);
  shift.id = std::move(row.id);
  shift.d_open = row.d_open;
  shift.d_close = row.d_close;
  shift.device_id = std::move(row.device_id);
  shift.created_at = std::move(row.created_at);
  shift.updated_at = std::move(row.updated_at);
  shift.deleted_at = std::move(row.deleted_at);
  shift.version = row.version;
  return shift;
}

shifts::ActiveModel shift_to_active_model(const ShiftEntity& shift) {
  ShiftRow row;
  row.id = shift.id.value_or(types::uuid_v4());
  row.d_open = shift.d_open;
  row.data_open = records::shift_data_text(shift.data_open);
  row.user_open_id = shift.user_open.id.value_or(std::string());
  row.d_close = shift.d_close;
  row.data_close = records::shift_data_text(shift.data_close);
  if (shift.user_close) row.user_close_id = shift.user_close->id;
  row.device_id = shift.device_id;
  row.created_at = shift.created_at;
  row.updated_at = shift.updated_at;
  row.deleted_at = shift.deleted_at;
  row.version = shift.version;
  return shifts::ActiveModel::from_model(std::move(row));
}

Result<std::optional<ShiftRow>> find_open_shift(const database::Conn& conn) {
  const database::BuiltStatement own{
      "SELECT s.id FROM shifts s JOIN till_opened_shifts t ON t.shift_id = s.id WHERE s.d_close IS NULL "
      "ORDER BY s.d_open DESC LIMIT 1",
      {}};
  const auto ids = DORVANT_TRY(from_db(database::query_texts(conn, own)));
  if (ids.empty()) return std::optional<ShiftRow>();
  return find_open_shift_by_id(conn, ids.front());
}

Result<std::optional<ShiftEntity>> find_open_shift(const database::DataStore& store) {
  std::optional<ShiftRow> row;
  {
    auto lease = DORVANT_TRY(store.acquire());
    row = DORVANT_TRY(find_open_shift(database::Conn(lease.db())));
  }
  if (!row) return std::optional<ShiftEntity>();
  return std::optional<ShiftEntity>(build_shift_entity(std::move(*row), store));
}

Result<std::optional<ShiftRow>> find_open_shift_by_id(const database::Conn& conn, std::string_view id) {
  database::Select select(shifts::table);
  select.where(database::eq(shifts::ref(shifts::Column::id), Value(id)));
  select.where(is_open());
  return from_db(entity::fetch_one<shifts::Entity>(conn, std::move(select)));
}

Result<ShiftRow> create_shift(SQLite::Database& tx, const ShiftEntity& shift) {
  auto row = DORVANT_TRY(sync::save_and_queue_change(tx, "shifts", shift_to_active_model(shift),
                                                     sync::ChangeStamp{shift.device_id, shift.updated_at}));
  const database::BuiltStatement mark{"INSERT OR IGNORE INTO till_opened_shifts (shift_id, opened_at) VALUES (?, ?)",
                                      {Value(row.id), Value(row.d_open)}};
  DORVANT_TRY(from_db(database::execute(database::Conn(tx), mark)));
  return row;
}

Result<ShiftRow> close_open_shift(SQLite::Database& tx, std::string_view id, const ShiftClosing& closing) {
  const database::Conn conn(tx);
  const auto open = DORVANT_TRY(find_open_shift_by_id(conn, id));
  if (!open) return std::unexpected(err_shift_not_found());
  const std::int64_t version = open->version + 1;
  const std::vector<std::pair<std::size_t, Value>> sets{
      {static_cast<std::size_t>(shifts::Column::d_close), Value(closing.d_close)},
      {static_cast<std::size_t>(shifts::Column::data_close), Value(closing.data_close)},
      {static_cast<std::size_t>(shifts::Column::user_close_id), Value(closing.user_close_id)},
      {static_cast<std::size_t>(shifts::Column::updated_at), Value(closing.now)},
      {static_cast<std::size_t>(shifts::Column::version), Value(version)},
  };
  const auto where = database::all_of({database::eq(shifts::ref(shifts::Column::id), Value(id)), is_open()});
  const auto changed = DORVANT_TRY(
      from_db(database::execute(conn, DORVANT_TRY(from_db(database::update_statement(shifts::table, sets, where))))));
  if (changed != 1) return std::unexpected(err_shift_not_found());
  DORVANT_TRY(sync::queue_row_change(tx, "shifts", id, version));
  auto stored = DORVANT_TRY(from_db(entity::find_by_key<shifts::Entity>(conn, {Value(id)})));
  if (!stored) return std::unexpected(err_shift_not_found());
  return std::move(*stored);
}

Result<ShiftPage> list_shifts(const database::DataStore& store, const records::ShiftTableRequest& request) {
  const auto window = records::page_window(request.page, request.rows);
  std::vector<ShiftRow> rows;
  std::int64_t count = 0;
  {
    auto lease = DORVANT_TRY(store.acquire());
    const database::Conn conn(lease.db());
    auto select = filtered_shifts(request.filters);
    count = DORVANT_TRY(from_db(database::query_integer(conn, DORVANT_TRY(from_db(select.build_count())))));
    select.order_by(database::ColumnRef::named(shifts::table, records::column_name(request.sort_field)),
                    request.sort_order == records::SortOrder::Desc ? database::Order::Desc : database::Order::Asc);
    select.limit(window.limit == 0 ? 1 : window.limit).offset(window.offset);
    rows = DORVANT_TRY(from_db(entity::fetch_all<shifts::Entity>(conn, select)));
  }
  return records::make_paged_response(window, static_cast<std::uint64_t>(count), assemble_all(std::move(rows), store));
}

Result<std::optional<ShiftEntity>> find_closed_shift_at(const database::DataStore& store, types::UtcTime at) {
  std::optional<ShiftRow> row;
  {
    auto lease = DORVANT_TRY(store.acquire());
    database::Select select(shifts::table);
    select.where(database::is_not_null(shifts::ref(shifts::Column::d_close)));
    select.where(database::is_null(shifts::ref(shifts::Column::deleted_at)));
    select.where(database::le(shifts::ref(shifts::Column::d_open), Value(at)));
    select.where(database::ge(shifts::ref(shifts::Column::d_close), Value(at)));
    select.order_by(shifts::ref(shifts::Column::d_open), database::Order::Desc);
    row = DORVANT_TRY(from_db(entity::fetch_one<shifts::Entity>(database::Conn(lease.db()), std::move(select))));
  }
  if (!row) return std::optional<ShiftEntity>();
  return std::optional<ShiftEntity>(build_shift_entity(std::move(*row), store));
}

Result<std::int64_t> delete_shift(SQLite::Database& tx, std::string_view id) {
  const auto removed = DORVANT_TRY(from_db(entity::delete_by_key<shifts::Entity>(database::Conn(tx), {Value(id)})));
  const database::BuiltStatement mark{"DELETE FROM till_opened_shifts WHERE shift_id = ?", {Value(id)}};
  DORVANT_TRY(from_db(database::execute(database::Conn(tx), mark)));
  return removed;
}

}  // namespace dorvant::repositories
