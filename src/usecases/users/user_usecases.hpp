#pragma once
// The user use cases: login, the user lists, and the user administration. Each change of a
// `users` row runs in one transaction with its change record; a failure rolls back both.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/user_records.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"
#include "sync/change_record.hpp"

namespace dorvant::usecases {

using records::UserEntity;
template <class T>
using Result = types::Result<T>;

// The live user whom the (trimmed) name names, exactly or through the case-insensitive
// look-up, checked against the password. "user_not_found", "not_logged_in" (wrong password,
// empty stored hash) or "invalid_hash".
Result<UserEntity> login(const database::DataStore& store, const records::LoginDTO& dto);

Result<std::vector<UserEntity>> list_user(const database::DataStore& store);
Result<std::vector<UserEntity>> get_all_users(const database::DataStore& store);

// A new user (version 1) with the requested roles that exist. A name a live user already
// holds, compared as login compares, gives Validation("user_already_exists").
Result<UserEntity> create_user(const database::DataStore& store, const records::CreateUserDTO& dto,
                               const sync::ChangeStamp& stamp);

// New full name, phone number, device and roles; `version` kept.
Result<UserEntity> update_user(const database::DataStore& store, const records::UpdateUserDTO& dto,
                               const sync::ChangeStamp& stamp);

// Soft deletion of a live user (`version` + 1, queued as 0); 1.
Result<std::int64_t> delete_user(const database::DataStore& store, std::string_view id, const types::UtcTime& now);

// Clears the soft deletion, `version` + 1 (a live user is stamped all the same).
Result<UserEntity> restore_user(const database::DataStore& store, std::string_view id, const types::UtcTime& now);

// Sets the password of a live user, when the actor's roles allow it ("not_authorized" else).
// Only the hash is written: `updated_at` and `version` stay.
Result<UserEntity> change_user_password(const database::DataStore& store,
                                        std::span<const records::RoleType> actor_roles,
                                        const records::ChangePasswordDTO& dto);

// Removes the user and his role pairs for good; the number of users removed (0 or 1).
Result<std::int64_t> delete_user_permanent(const database::DataStore& store, std::string_view id);

}  // namespace dorvant::usecases
