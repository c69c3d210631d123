#pragma once
// Table `limits`. Limits of cards and contract cars.

#include "entity/active_model.hpp"

namespace dorvant::entity::limits {

#define DORVANT_LIMITS_COLUMNS(C) \
  C(id, Text)                     \
  C(card_id, Text)                \
  C(contract_car_id, OptText)     \
  C(limit_type, Text)             \
  C(period_type, Text)            \
  C(product_id, OptText)          \
  C(d_begin, Time)                \
  C(d_end, Time)                  \
  C(include_holidays, Bool)       \
  C(limit_value, Double)          \
  C(discount_id, OptText)         \
  C(comment, Text)                \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(limits, DORVANT_LIMITS_COLUMNS, natural_key, Column::id)
#undef DORVANT_LIMITS_COLUMNS

}  // namespace dorvant::entity::limits
