#pragma once
// Error codes of the user area: users, logins and passwords.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// DBDataNotFound: no user row has the id.
inline constexpr char kUserNotFound[] = "user_not_found";
// Validation: the login name is taken.
inline constexpr char kUserAlreadyExists[] = "user_already_exists";
// General: the stored password hash does not read.
inline constexpr char kInvalidHash[] = "invalid_hash";

}  // namespace dorvant::error_codes
