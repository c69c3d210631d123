#pragma once
// The password rules of the user commands: hashing a new password, checking a login's
// password against the stored hash, and who may set whose password.

#include <span>
#include <string>
#include <string_view>

#include "records/enums.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/password.hpp"

namespace dorvant::usecases {

// HashingFailed -> General("hashing_failed"), InvalidHash -> General("invalid_hash"),
// Mismatch -> NotLoggedIn.
types::AppError password_app_error(types::PasswordError error);

// The PHC string of a new password; General("hashing_failed") when the hasher fails.
types::Result<std::string> hash_new_password(std::string_view password);

// Succeeds only when `password` matches the stored hash. An empty stored hash never matches;
// a stored text that is no PHC string gives "invalid_hash", a mismatch "not_logged_in".
types::Result<void> check_login_password(std::string_view password, std::string_view stored_hash);

// True when the actor holds Administrator or the target holds no Administrator role.
bool can_change_password(std::span<const records::RoleType> actor, std::span<const records::RoleType> target);

}  // namespace dorvant::usecases
