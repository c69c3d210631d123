#pragma once
// Table `marks`. Marks of the catalogue's groups.

#include "entity/active_model.hpp"

namespace dorvant::entity::marks {

#define DORVANT_MARKS_COLUMNS(C) \
  C(id, Text)                    \
  C(name, Text)                  \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(marks, DORVANT_MARKS_COLUMNS, natural_key, Column::id)
#undef DORVANT_MARKS_COLUMNS

}  // namespace dorvant::entity::marks
