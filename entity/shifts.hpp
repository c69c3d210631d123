#pragma once
// Table `shifts`. Work shifts of the till, with the data taken at opening and closing.

#include "entity/active_model.hpp"

namespace dorvant::entity::shifts {

#define DORVANT_SHIFTS_COLUMNS(C) \
  C(id, Text)                     \
  C(d_open, Time)                 \
  C(data_open, LongText)          \
  C(user_open_id, Text)           \
  C(d_close, OptTime)             \
  C(data_close, OptLongText)      \
  C(user_close_id, OptText)       \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(shifts, DORVANT_SHIFTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_SHIFTS_COLUMNS

}  // namespace dorvant::entity::shifts
