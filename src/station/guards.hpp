#pragma once
// Access checks on the current user (a copy, so a login or logout meanwhile changes nothing
// already decided): "not_logged_in" for nobody, "not_authorized" for a user without the role.
//
// A command names who may call it with one of the access rules below, never with a list of its
// own, so "Administrator or Manager" is written once:
//
//   kAnyone                   no check (login, is_login, logout)
//   kLoggedIn                 any logged-in user
//   kAdministrator            a user holding Administrator
//   kAdministratorOrManager   a user holding Administrator or Manager
//   kStationStaff             a user holding Administrator, Manager, Seller or Operator (not Remote only)

#include <cstdint>
#include <initializer_list>
#include <span>

#include "records/enums.hpp"
#include "station/command_context.hpp"

namespace dorvant::station {

// A set of roles, usable in constant expressions.
class RoleSet {
 public:
  constexpr RoleSet() = default;
  constexpr RoleSet(std::initializer_list<records::RoleType> roles) {
    for (const auto role : roles) bits_ |= bit(role);
  }
  constexpr bool contains(records::RoleType role) const { return (bits_ & bit(role)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr RoleSet with(records::RoleType role) const {
    RoleSet out = *this;
    out.bits_ |= bit(role);
    return out;
  }

 private:
  static constexpr std::uint32_t bit(records::RoleType role) { return 1u << static_cast<unsigned>(role); }
  std::uint32_t bits_ = 0;
};

// Who may run a command.
struct Access {
  enum class Kind { Anyone, LoggedIn, AnyRoleOf };
  Kind kind = Kind::LoggedIn;
  RoleSet roles{};  // for AnyRoleOf: the user must hold one of these
};

inline constexpr RoleSet kAdministratorRoles{records::RoleType::Administrator};
inline constexpr RoleSet kAdministratorOrManagerRoles{records::RoleType::Administrator, records::RoleType::Manager};

inline constexpr Access kAnyone{Access::Kind::Anyone};
inline constexpr Access kLoggedIn{Access::Kind::LoggedIn};
inline constexpr Access kAdministrator{Access::Kind::AnyRoleOf, kAdministratorRoles};
inline constexpr Access kAdministratorOrManager{Access::Kind::AnyRoleOf, kAdministratorOrManagerRoles};
inline constexpr RoleSet kStationStaffRoles{records::RoleType::Administrator, records::RoleType::Manager,
                                            records::RoleType::Seller, records::RoleType::Operator};
inline constexpr Access kStationStaff{Access::Kind::AnyRoleOf, kStationStaffRoles};

// Passes when the current user satisfies the rule.
types::Result<void> require(const CommandContext& ctx, const Access& access);

types::Result<void> require_login(const CommandContext& ctx);
types::Result<void> require_role(const CommandContext& ctx, records::RoleType role);
// Passes a user holding at least one of the roles; an empty set passes nobody.
types::Result<void> require_any_role(const CommandContext& ctx, RoleSet roles);
types::Result<void> require_any_role(const CommandContext& ctx, std::span<const records::RoleType> roles);
inline types::Result<void> require_any_role(const CommandContext& ctx, std::initializer_list<records::RoleType> roles) {
  return require_any_role(ctx, std::span<const records::RoleType>(roles.begin(), roles.size()));
}

}  // namespace dorvant::station
