#pragma once
// Table `groups`. The catalogue's groups.

#include "entity/active_model.hpp"

namespace dorvant::entity::groups {

#define DORVANT_GROUPS_COLUMNS(C) \
  C(id, Text)                     \
  C(group_type, Text)             \
  C(mark_id, OptText)             \
  C(name, Text)                   \
  C(parent_id, OptText)           \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(groups, DORVANT_GROUPS_COLUMNS, natural_key, Column::id)
#undef DORVANT_GROUPS_COLUMNS

}  // namespace dorvant::entity::groups
