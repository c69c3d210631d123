#pragma once
// The user store: `users` rows with their roles (`user_to_role` joined to `roles`) turned into
// `UserEntity` records, the look-ups of login and of the user commands, and the writes of the
// user administration. No record built here carries the stored password hash.
//
// Writes take the caller's open transaction; every change of a `users` row is saved together
// with its change record (sync::save_and_queue_change), so a rollback drops both.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repositories/read_scope.hpp"
#include "records/user_records.hpp"
#include "entity/users.hpp"
#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "shared/types/app_error.hpp"
#include "sync/change_record.hpp"

namespace dorvant::repositories {

using UserRow = entity::users::Model;
using records::RoleType;
using records::UserEntity;
template <class T>
using Result = types::Result<T>;

// DBDataNotFound("user_not_found").
types::AppError err_user_not_found();

// ---- Reads ----

// The user's roles in the user's own order (the order the links were written); pairs without a
// role row, and role names that are no RoleType name, give nothing. Soft-deleted role rows
// still count.
Result<std::vector<RoleType>> find_user_roles(const database::Conn& conn, std::string_view user_id);

// The row as a UserEntity with its roles; the hash is dropped.
Result<UserEntity> build_user_entity(UserRow row, const database::Conn& conn);

// The live user with this id; "user_not_found" otherwise.
Result<UserEntity> find_user_by_id(const database::DataStore& store, std::string_view id);

// The user with this id, soft-deleted or not; the placeholder user on any failure.
UserEntity load_user_with_roles(const database::DataStore& store, std::string_view id);

// "Unknown User" / "unknown" with the given id, standing in for a user that cannot be read.
UserEntity placeholder_user(std::string id);

// Every live user / every user, in the database's scan order.
Result<std::vector<UserEntity>> find_live_users(const database::DataStore& store);
Result<std::vector<UserEntity>> find_all_users(const database::DataStore& store);

// The row with this id (live only, or any).
Result<std::optional<UserRow>> find_user_row(const database::Conn& conn, std::string_view id, Liveness which);

// The first live row whose user name is exactly `name`.
Result<std::optional<UserRow>> find_live_user_by_name(const database::Conn& conn, std::string_view name);
// The first live row whose LOWER(username) equals `lowered` (the database folds A-Z only).
Result<std::optional<UserRow>> find_live_user_by_lower_name(const database::Conn& conn, std::string_view lowered);

// ---- Writes (inside the caller's transaction) ----

// The new user's row (id, names, phone, hash, the stamp's device and time, version 1) with its
// role links; the change record (version 1) carries the roles.
Result<UserRow> insert_user_with_roles(SQLite::Database& tx, const records::CreateUserDTO& dto, std::string hash,
                                       const sync::ChangeStamp& stamp);

// New full name, phone number, device and `updated_at`; the role pairs replaced; `version`
// kept, and queued as it is. "user_not_found" when no row (live or soft-deleted) has the id.
Result<UserRow> update_user_with_roles(SQLite::Database& tx, const records::UpdateUserDTO& dto,
                                       const sync::ChangeStamp& stamp);

// One pair per `roles` row whose name is requested (a repeated role gives one pair), written in
// the order requested; names without a row are left out.
Result<void> link_user_roles(SQLite::Database& tx, std::string_view user_id, std::span<const RoleType> roles);

// `deleted_at` and `updated_at` = now and `version` + 1 on a live user, queued with version 0;
// "user_not_found" otherwise.
Result<UserRow> soft_delete_user(SQLite::Database& tx, std::string_view id, std::string_view now);

// `deleted_at` cleared, `updated_at` = now and `version` + 1 on any user row, queued with the new
// version; "user_not_found" when there is none.
Result<UserRow> restore_deleted_user(SQLite::Database& tx, std::string_view id, std::string_view now);

// A new stored hash, and nothing else: `updated_at` and `version` stay and the change record
// carries that version. "user_not_found" when no row has the id.
Result<UserRow> update_user_password(SQLite::Database& tx, std::string_view id, std::string hash);

// Removes the user's role pairs and the row; the number of `users` rows removed (0 or 1).
// Queues nothing.
Result<std::int64_t> delete_user_permanently(SQLite::Database& tx, std::string_view id);

}  // namespace dorvant::repositories
