#pragma once
// Access checks on the current user (a copy, so a login or logout meanwhile changes nothing
// already decided): "not_logged_in" for nobody, "not_authorized" for a user without the role.

#include <initializer_list>
#include <span>

#include "domain/records/enums.hpp"
#include "shared/ctx/command_context.hpp"

namespace dorvant::ctx {

types::Result<void> require_login(const CommandContext& ctx);
types::Result<void> require_role(const CommandContext& ctx, records::RoleType role);
// Passes a user holding at least one of the roles; an empty list passes nobody.
types::Result<void> require_any_role(const CommandContext& ctx, std::span<const records::RoleType> roles);
inline types::Result<void> require_any_role(const CommandContext& ctx, std::initializer_list<records::RoleType> roles) {
  return require_any_role(ctx, std::span<const records::RoleType>(roles.begin(), roles.size()));
}

}  // namespace dorvant::ctx
