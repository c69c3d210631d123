#include "usecases/users/password_rules.hpp"

#include <algorithm>

#include "repositories/users/user_errors.hpp"

namespace dorvant::usecases {

types::AppError password_app_error(types::PasswordError error) {
  switch (error) {
    case types::PasswordError::HashingFailed:
      return types::AppError::General(error_codes::kHashingFailed);
    case types::PasswordError::InvalidHash:
      return types::AppError::General(error_codes::kInvalidHash);
    case types::PasswordError::Mismatch:
      break;
  }
  return types::AppError::NotLoggedIn();
}

types::Result<std::string> hash_new_password(std::string_view password) {
  auto hash = types::hash_password(password);
  if (!hash) return std::unexpected(password_app_error(hash.error()));
  return std::move(*hash);
}

types::Result<void> check_login_password(std::string_view password, std::string_view stored_hash) {
  if (stored_hash.empty()) return std::unexpected(types::AppError::NotLoggedIn());
  auto verified = types::verify_password(password, stored_hash);
  if (!verified) return std::unexpected(password_app_error(verified.error()));
  return {};
}

bool can_change_password(std::span<const records::RoleType> actor, std::span<const records::RoleType> target) {
  const auto admin = [](std::span<const records::RoleType> roles) {
    return std::ranges::find(roles, records::RoleType::Administrator) != roles.end();
  };
  return admin(actor) || !admin(target);
}

}  // namespace dorvant::usecases
