#include "app/session_user.hpp"

#include "entity/crud.hpp"
#include "entity/roles.hpp"
#include "entity/user_to_role.hpp"
#include "entity/users.hpp"

namespace dorvant::app {

namespace {

using database::Conn;
using database::Value;

// The user's roles in ascending order of the role ids; unknown names confer nothing.
types::Result<std::vector<entities::RoleType>> roles_of(const Conn& conn, const std::string& user_id) {
  namespace ur = entity::user_to_role;
  database::Select select(entity::roles::table);
  select.join(database::JoinKind::Inner, ur::table, entity::roles::ref(entity::roles::Column::id),
              ur::ref(ur::Column::role_id));
  select.where(database::eq(ur::ref(ur::Column::user_id), Value(user_id)));
  select.order_by(ur::ref(ur::Column::role_id));
  auto rows = database::to_result(entity::fetch_all<entity::roles::Entity>(conn, select));
  if (!rows) return std::unexpected(rows.error());
  std::vector<entities::RoleType> out;
  for (const auto& row : *rows) {
    if (auto role = types::parse_enum_text<entities::RoleType>(row.name)) out.push_back(*role);
  }
  return out;
}

}  // namespace

types::Result<entities::UserEntity> find_session_user(const database::DataStore& store, const std::string& id) {
  namespace u = entity::users;
  auto lease = DORVANT_TRY(store.acquire());
  const Conn conn(lease.db());
  database::Select select(u::table);
  select.where(database::eq(u::ref(u::Column::id), Value(id)));
  select.where(database::is_null(u::ref(u::Column::deleted_at)));
  auto row = DORVANT_TRY(database::to_result(entity::fetch_one<u::Entity>(conn, std::move(select))));
  if (!row) return std::unexpected(types::AppError::DBDataNotFound("user_not_found"));
  entities::UserEntity user;
  user.id = row->id;
  user.full_name = std::move(row->full_name);
  user.username = std::move(row->username);
  user.phone_number = std::move(row->phone_number);
  user.roles = DORVANT_TRY(roles_of(conn, row->id));
  user.device_id = std::move(row->device_id);
  user.created_at = std::move(row->created_at);
  user.updated_at = std::move(row->updated_at);
  user.deleted_at = std::move(row->deleted_at);
  user.version = row->version;
  return user;
}

}  // namespace dorvant::app
