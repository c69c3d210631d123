/*
 * Decides whether the current user may go on, returning an empty success or the error that the
 * caller must pass on.
 */
#include "shared/ctx/guards.hpp"

#include <algorithm>

#include "shared/ctx/session.hpp"

namespace dorvant::ctx {

using types::AppError;

types::Result<void> require_login(const CommandContext& ctx) {
  if (!current_user(ctx)) return std::unexpected(AppError::NotLoggedIn());
  return {};
}

types::Result<void> require_role(const CommandContext& ctx, records::RoleType role) {
  return require_any_role(ctx, {role});
}

types::Result<void> require_any_role(const CommandContext& ctx, std::span<const records::RoleType> roles) {
  // One copy serves both tests, so the login and the roles checked belong to the same user.
  const auto user = current_user(ctx);
  if (!user) return std::unexpected(AppError::NotLoggedIn());
  const bool holds =
      std::ranges::any_of(roles, [&](auto role) { return std::ranges::find(user->roles, role) != user->roles.end(); });
  if (!holds) return std::unexpected(AppError::NotAuthorized());
  return {};
}

}  // namespace dorvant::ctx
