#pragma once
// Table `user_to_role`. Links users to the roles they hold, one row per pair.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::user_to_role {

#define DORVANT_USER_TO_ROLE_COLUMNS(C) \
  C(user_id, Text)                      \
  C(role_id, Text)
DORVANT_ENTITY(user_to_role, DORVANT_USER_TO_ROLE_COLUMNS, natural_key, Column::user_id, Column::role_id)
#undef DORVANT_USER_TO_ROLE_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Roles, Users };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Roles:
      return belongs_to("user_to_role", "role_id", "roles", "id", ForeignKeyAction::SetNull, ForeignKeyAction::Cascade);
    case Relation::Users:
      return belongs_to("user_to_role", "user_id", "users", "id", ForeignKeyAction::SetNull, ForeignKeyAction::Cascade);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Roles, Relation::Users};

// From a link row to its role.
constexpr JoinPath roles_path() { return {relation_def(Relation::Roles), std::nullopt}; }

}  // namespace dorvant::entity::user_to_role
