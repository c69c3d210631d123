#pragma once
// Table `users`. The station's operators.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"
#include "entity/user_to_role.hpp"

namespace dorvant::entity::users {

#define DORVANT_USERS_COLUMNS(C) \
  C(id, Text)                    \
  C(full_name, Text)             \
  C(username, Text)              \
  C(password, Text)              \
  C(phone_number, Text)          \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(users, DORVANT_USERS_COLUMNS, natural_key, Column::id)
#undef DORVANT_USERS_COLUMNS

// From a user to the user's roles, through the link table.
constexpr JoinPath roles_path() {
  using namespace user_to_role;
  return {relation_def(Relation::Roles), relation_def(Relation::Users).reverse()};
}

}  // namespace dorvant::entity::users
