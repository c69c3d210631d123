/*
 * Declares the tax row and has DORVANT_ENTITY derive its types and table description.
 */
#pragma once
// Table `taxes`. Tax rules.

#include "entity/active_model.hpp"

namespace dorvant::entity::taxes {

// order_type stands at position 6, so the shared stamps fill 7 to 11.
#define DORVANT_TAXES_COLUMNS(C) \
  C(id, Text)                    \
  C(name, Text)                  \
  C(short_name, Text)            \
  C(rate, Dec)                   \
  C(is_inclusive, Bool)          \
  C(d_begin, Time)               \
  C(order_type, Text)            \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(taxes, DORVANT_TAXES_COLUMNS, natural_key, Column::id)
#undef DORVANT_TAXES_COLUMNS

}  // namespace dorvant::entity::taxes
