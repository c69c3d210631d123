#include "repositories/users/user_repository.hpp"

#include <SQLiteCpp/Database.h>

#include <algorithm>

#include "entity/crud.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "database/statement.hpp"
#include "database/statement_error.hpp"
#include "repositories/db_result.hpp"
#include "repositories/users/role_type_text.hpp"
#include "repositories/users/user_errors.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::repositories {

namespace users = entity::users;
namespace roles = entity::roles;
namespace role_links = entity::user_to_role;
using database::Value;

namespace {

template <class F>
auto with_connection(const database::DataStore& store, F&& body) -> decltype(body(std::declval<database::Conn>())) {
  auto lease = DORVANT_TRY(store.acquire());
  return body(database::Conn(lease.db()));
}

Result<std::vector<UserEntity>> build_all(std::vector<UserRow> rows, const database::Conn& conn) {
  std::vector<UserEntity> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(DORVANT_TRY(build_user_entity(std::move(row), conn)));
  return out;
}

Result<std::vector<UserEntity>> list_users(const database::DataStore& store, Liveness which) {
  return with_connection(store, [&](const database::Conn& conn) -> Result<std::vector<UserEntity>> {
    database::Select select(users::table);
    if (which == Liveness::LiveOnly) select.where(database::is_null(users::ref(users::Column::deleted_at)));
    auto rows = DORVANT_TRY(from_db(entity::fetch_all<users::Entity>(conn, select)));
    return build_all(std::move(rows), conn);
  });
}

// Saves a changed `users` row with its change record; `follow_up` writes what the record must
// already show (the role role_links) before the row is serialised.
template <class FollowUp = sync::NoFollowUp>
Result<UserRow> save_user(SQLite::Database& tx, users::ActiveModel form, const sync::ChangeStamp& stamp,
                          const sync::ChangeRule& rule, FollowUp&& follow_up = FollowUp{}) {
  return sync::save_and_queue_change(tx, "users", std::move(form), stamp, rule, std::forward<FollowUp>(follow_up));
}

Result<void> unlink_user_roles(const database::Conn& conn, std::string_view user_id) {
  auto unlink = database::delete_statement(role_links::table,
                                           database::eq(role_links::ref(role_links::Column::user_id), Value(user_id)));
  if (!unlink) return std::unexpected(database::to_app_error(unlink.error()));
  DORVANT_TRY(from_db(database::execute(conn, *unlink)));
  return {};
}

Result<UserRow> require_row(const database::Conn& conn, std::string_view id, Liveness which) {
  auto row = DORVANT_TRY(find_user_row(conn, id, which));
  if (!row) return std::unexpected(err_user_not_found());
  return std::move(*row);
}

}  // namespace

types::AppError err_user_not_found() { return types::AppError::DBDataNotFound(error_codes::kUserNotFound); }

Result<std::vector<RoleType>> find_user_roles(const database::Conn& conn, std::string_view user_id) {
  // The link table keeps its rows in the order they were written: the user's own order.
  const database::BuiltStatement statement{
      "SELECT \"roles\".\"name\" FROM \"user_to_role\" JOIN \"roles\" ON \"roles\".\"id\" = "
      "\"user_to_role\".\"role_id\" WHERE \"user_to_role\".\"user_id\" = ? ORDER BY \"user_to_role\".\"rowid\"",
      {Value(user_id)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  std::vector<RoleType> out;
  while (DORVANT_TRY(from_db(rows.next()))) {
    const auto name = DORVANT_TRY(from_db(database::FieldReader<std::string>::read(rows.stmt(), 0, "roles.name")));
    if (auto parsed = parse_role_type(name)) out.push_back(*parsed);
  }
  return out;
}

Result<UserEntity> build_user_entity(UserRow row, const database::Conn& conn) {
  auto roles_held = DORVANT_TRY(find_user_roles(conn, row.id));
  UserEntity user;
  user.id = std::move(row.id);
  user.full_name = std::move(row.full_name);
  user.username = std::move(row.username);
  user.phone_number = std::move(row.phone_number);
  user.roles = std::move(roles_held);
  user.device_id = std::move(row.device_id);
  user.created_at = std::move(row.created_at);
  user.updated_at = std::move(row.updated_at);
  user.deleted_at = std::move(row.deleted_at);
  user.version = row.version;
  return user;
}

Result<UserEntity> find_user_by_id(const database::DataStore& store, std::string_view id) {
  return with_connection(store, [&](const database::Conn& conn) -> Result<UserEntity> {
    return build_user_entity(DORVANT_TRY(require_row(conn, id, Liveness::LiveOnly)), conn);
  });
}

UserEntity placeholder_user(std::string id) {
  UserEntity user;
  user.id = std::move(id);
  user.full_name = "Unknown User";
  user.username = "unknown";
  user.device_id = "singleton";
  user.created_at = types::format_row_time(types::SystemClock::instance().now_utc());
  user.updated_at = types::format_row_time(types::SystemClock::instance().now_utc());
  user.version = 1;
  return user;
}

UserEntity load_user_with_roles(const database::DataStore& store, std::string_view id) {
  auto user = with_connection(store, [&](const database::Conn& conn) -> Result<UserEntity> {
    return build_user_entity(DORVANT_TRY(require_row(conn, id, Liveness::Any)), conn);
  });
  if (!user) return placeholder_user(std::string(id));
  return std::move(*user);
}

Result<std::vector<UserEntity>> find_live_users(const database::DataStore& store) {
  return list_users(store, Liveness::LiveOnly);
}

Result<std::vector<UserEntity>> find_all_users(const database::DataStore& store) {
  return list_users(store, Liveness::Any);
}

Result<std::optional<UserRow>> find_user_row(const database::Conn& conn, std::string_view id, Liveness which) {
  database::Select select(users::table);
  select.where(database::eq(users::ref(users::Column::id), Value(id)));
  if (which == Liveness::LiveOnly) select.where(database::is_null(users::ref(users::Column::deleted_at)));
  return from_db(entity::fetch_one<users::Entity>(conn, std::move(select)));
}

Result<std::optional<UserRow>> find_live_user_by_name(const database::Conn& conn, std::string_view name) {
  database::Select select(users::table);
  select.where(database::eq(users::ref(users::Column::username), Value(name)));
  select.where(database::is_null(users::ref(users::Column::deleted_at)));
  return from_db(entity::fetch_one<users::Entity>(conn, std::move(select)));
}

Result<std::optional<UserRow>> find_live_user_by_lower_name(const database::Conn& conn, std::string_view lowered) {
  const database::BuiltStatement statement{
      "SELECT * FROM \"users\" WHERE LOWER(\"username\") = ? AND \"deleted_at\" IS NULL LIMIT 1", {Value(lowered)}};
  auto rows = DORVANT_TRY(from_db(database::run(conn, statement)));
  const bool found = DORVANT_TRY(from_db(rows.next()));
  if (!found) return std::optional<UserRow>();
  return std::optional<UserRow>(DORVANT_TRY(from_db(entity::read_row<users::Entity>(rows))));
}

Result<UserRow> insert_user_with_roles(SQLite::Database& tx, const records::CreateUserDTO& dto, std::string hash,
                                       const sync::ChangeStamp& stamp) {
  users::ActiveModel form;
  form.put<users::Column::id>(types::uuid_v4());
  form.put<users::Column::full_name>(dto.full_name);
  form.put<users::Column::username>(dto.username);
  form.put<users::Column::password>(std::move(hash));
  form.put<users::Column::phone_number>(dto.phone_number);
  form.put<users::Column::created_at>(stamp.now);
  form.put<users::Column::version>(1);
  return save_user(tx, std::move(form), stamp, sync::kSave,
                   [&](const UserRow& row) { return link_user_roles(tx, row.id, dto.roles); });
}

Result<UserRow> update_user_with_roles(SQLite::Database& tx, const records::UpdateUserDTO& dto,
                                       const sync::ChangeStamp& stamp) {
  const database::Conn conn(tx);
  auto form = users::ActiveModel::from_model(DORVANT_TRY(require_row(conn, dto.id, Liveness::Any)));
  form.put<users::Column::full_name>(dto.full_name);
  form.put<users::Column::phone_number>(dto.phone_number);
  return save_user(tx, std::move(form), stamp, sync::kKeepVersion, [&](const UserRow&) -> Result<void> {
    DORVANT_TRY(unlink_user_roles(conn, dto.id));
    return link_user_roles(tx, dto.id, dto.roles);
  });
}

Result<void> link_user_roles(SQLite::Database& tx, std::string_view user_id, std::span<const RoleType> requested) {
  if (requested.empty()) return {};
  const database::Conn conn(tx);
  std::vector<Value> names;
  for (const auto role : requested) names.emplace_back(format_role_type(role));
  database::Select select(roles::table);
  select.where(database::is_in(roles::ref(roles::Column::name), std::move(names)));
  const auto found = DORVANT_TRY(from_db(entity::fetch_all<roles::Entity>(conn, select)));
  // The pairs are written in the order the roles were asked for, which is the order the user's
  // roles are read back in.
  std::vector<const roles::Model*> linked;
  std::vector<role_links::ActiveModel> pairs;
  for (const auto role : requested) {
    const auto name = format_role_type(role);
    for (const auto& row : found) {
      if (row.name != name || std::ranges::find(linked, &row) != linked.end()) continue;
      linked.push_back(&row);
      role_links::ActiveModel pair;
      pair.put<role_links::Column::user_id>(std::string(user_id));
      pair.put<role_links::Column::role_id>(row.id);
      pairs.push_back(std::move(pair));
    }
  }
  return from_db(entity::insert_many(conn, std::move(pairs)));
}

Result<UserRow> soft_delete_user(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto stored = DORVANT_TRY(require_row(database::Conn(tx), id, Liveness::LiveOnly));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = users::ActiveModel::from_model(std::move(stored));
  form.put<users::Column::deleted_at>(std::string(now));
  return save_user(tx, std::move(form), stamp, sync::kSoftDeletion);
}

Result<UserRow> restore_deleted_user(SQLite::Database& tx, std::string_view id, std::string_view now) {
  auto stored = DORVANT_TRY(require_row(database::Conn(tx), id, Liveness::Any));
  const sync::ChangeStamp stamp{stored.device_id, std::string(now)};
  auto form = users::ActiveModel::from_model(std::move(stored));
  form.put<users::Column::deleted_at>(std::nullopt);
  return save_user(tx, std::move(form), stamp, sync::kRestoration);
}

Result<UserRow> update_user_password(SQLite::Database& tx, std::string_view id, std::string hash) {
  auto stored = DORVANT_TRY(require_row(database::Conn(tx), id, Liveness::Any));
  const sync::ChangeStamp stamp{stored.device_id, stored.updated_at};
  auto form = users::ActiveModel::from_model(std::move(stored));
  form.put<users::Column::password>(std::move(hash));
  return save_user(tx, std::move(form), stamp, sync::kKeepVersionAndTime);
}

Result<std::int64_t> delete_user_permanently(SQLite::Database& tx, std::string_view id) {
  const database::Conn conn(tx);
  DORVANT_TRY(unlink_user_roles(conn, id));
  auto remove = database::delete_statement(users::table, database::eq(users::ref(users::Column::id), Value(id)));
  return from_db(database::execute(conn, DORVANT_TRY(from_db(std::move(remove)))));
}

}  // namespace dorvant::repositories
