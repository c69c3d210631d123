#include "station/guards.hpp"

#include <algorithm>

#include "station/session.hpp"

namespace dorvant::station {

using types::AppError;

types::Result<void> require(const CommandContext& ctx, const Access& access) {
  switch (access.kind) {
    case Access::Kind::Anyone:
      return {};
    case Access::Kind::LoggedIn:
      return require_login(ctx);
    case Access::Kind::AnyRoleOf:
      return require_any_role(ctx, access.roles);
  }
  return std::unexpected(AppError::NotAuthorized());
}

types::Result<void> require_login(const CommandContext& ctx) {
  if (!current_user(ctx)) return std::unexpected(AppError::NotLoggedIn());
  return {};
}

types::Result<void> require_role(const CommandContext& ctx, records::RoleType role) {
  return require_any_role(ctx, RoleSet{role});
}

types::Result<void> require_any_role(const CommandContext& ctx, RoleSet roles) {
  const auto user = current_user(ctx);
  if (!user) return std::unexpected(AppError::NotLoggedIn());
  if (!std::ranges::any_of(user->roles, [&](auto role) { return roles.contains(role); }))
    return std::unexpected(AppError::NotAuthorized());
  return {};
}

types::Result<void> require_any_role(const CommandContext& ctx, std::span<const records::RoleType> roles) {
  RoleSet set;
  for (const auto role : roles) set = set.with(role);
  return require_any_role(ctx, set);
}

}  // namespace dorvant::station
