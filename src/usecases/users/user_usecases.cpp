#include "usecases/users/user_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/users/user_errors.hpp"
#include "usecases/users/login_name.hpp"
#include "usecases/users/password_rules.hpp"
#include "repositories/users/user_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;

namespace {

// The live row login finds for a name: the trimmed name exactly, else case-folded.
Result<std::optional<repo::UserRow>> find_login_row(const database::Conn& conn, std::string_view name) {
  const auto trimmed = trim_login_name(name);
  auto exact = DORVANT_TRY(repo::find_live_user_by_name(conn, trimmed));
  if (exact) return exact;
  return repo::find_live_user_by_lower_name(conn, fold_login_name(trimmed));
}

// The row written by `write` in one transaction, committed, then built with its roles.
template <class Write>
Result<UserEntity> write_user(const database::DataStore& store, Write&& write) {
  auto row = DORVANT_TRY(store.in_transaction(std::forward<Write>(write)));
  auto lease = DORVANT_TRY(store.acquire());
  return repo::build_user_entity(std::move(row), database::Conn(lease.db()));
}

}  // namespace

Result<UserEntity> login(const database::DataStore& store, const records::LoginDTO& dto) {
  auto lease = DORVANT_TRY(store.acquire());
  const database::Conn conn(lease.db());
  auto row = DORVANT_TRY(find_login_row(conn, dto.username));
  if (!row) return std::unexpected(repo::err_user_not_found());
  DORVANT_TRY(check_login_password(dto.password.text(), row->password));
  return repo::build_user_entity(std::move(*row), conn);
}

Result<std::vector<UserEntity>> list_user(const database::DataStore& store) { return repo::find_live_users(store); }

Result<std::vector<UserEntity>> get_all_users(const database::DataStore& store) { return repo::find_all_users(store); }

Result<UserEntity> create_user(const database::DataStore& store, const records::CreateUserDTO& dto,
                               const sync::ChangeStamp& stamp) {
  auto hash = DORVANT_TRY(hash_new_password(dto.password.text()));
  return write_user(store, [&](SQLite::Database& tx) -> Result<repo::UserRow> {
    if (DORVANT_TRY(find_login_row(database::Conn(tx), dto.username)))
      return std::unexpected(types::AppError::Validation(error_codes::kUserAlreadyExists));
    return repo::insert_user_with_roles(tx, dto, std::move(hash), stamp);
  });
}

Result<UserEntity> update_user(const database::DataStore& store, const records::UpdateUserDTO& dto,
                               const sync::ChangeStamp& stamp) {
  return write_user(store, [&](SQLite::Database& tx) { return repo::update_user_with_roles(tx, dto, stamp); });
}

Result<std::int64_t> delete_user(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  DORVANT_TRY(store.in_transaction(
      [&](SQLite::Database& tx) { return repo::soft_delete_user(tx, id, database::datetime_to_text(now)); }));
  return 1;
}

Result<UserEntity> restore_user(const database::DataStore& store, std::string_view id, const types::UtcTime& now) {
  return write_user(
      store, [&](SQLite::Database& tx) { return repo::restore_deleted_user(tx, id, database::datetime_to_text(now)); });
}

Result<UserEntity> change_user_password(const database::DataStore& store,
                                        std::span<const records::RoleType> actor_roles,
                                        const records::ChangePasswordDTO& dto) {
  const auto target = DORVANT_TRY(repo::find_user_by_id(store, dto.id));
  if (!can_change_password(actor_roles, target.roles)) return std::unexpected(types::AppError::NotAuthorized());
  auto hash = DORVANT_TRY(hash_new_password(dto.password.text()));
  return write_user(store,
                    [&](SQLite::Database& tx) { return repo::update_user_password(tx, dto.id, std::move(hash)); });
}

Result<std::int64_t> delete_user_permanent(const database::DataStore& store, std::string_view id) {
  return store.in_transaction([&](SQLite::Database& tx) { return repo::delete_user_permanently(tx, id); });
}

}  // namespace dorvant::usecases
