#pragma once
// Table `roles`. The roles under which users act, one row per role name.

#include "entity/active_model.hpp"

namespace dorvant::entity::roles {

#define DORVANT_ROLES_COLUMNS(C) \
  C(id, Text)                    \
  C(name, Text)                  \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(roles, DORVANT_ROLES_COLUMNS, natural_key, Column::id)
#undef DORVANT_ROLES_COLUMNS

}  // namespace dorvant::entity::roles
