/*
 * Declares the unit row for DORVANT_ENTITY to expand.
 */
#pragma once
// Table `units`. Units of measure.

#include "entity/active_model.hpp"

namespace dorvant::entity::units {

// last_synced_at comes after the five stamps, at position 8, and may be absent.
#define DORVANT_UNITS_COLUMNS(C) \
  C(id, Text)                    \
  C(name, Text)                  \
  C(short_name, Text)            \
  DORVANT_SYNC_STAMPS(C)         \
  C(last_synced_at, OptText)
DORVANT_ENTITY(units, DORVANT_UNITS_COLUMNS, natural_key, Column::id)
#undef DORVANT_UNITS_COLUMNS

}  // namespace dorvant::entity::units
