#pragma once
// Table `discounts`. Discount rules.

#include "entity/active_model.hpp"

namespace dorvant::entity::discounts {

#define DORVANT_DISCOUNTS_COLUMNS(C) \
  C(id, Text)                        \
  C(name, Text)                      \
  C(discount_type, Text)             \
  C(discount_bound_type, Text)       \
  C(discount_unit_type, Text)        \
  C(product_type, OptText)           \
  C(bound, Dec)                      \
  C(value, Dec)                      \
  C(order_type, Text)                \
  C(order_types, OptText)            \
  C(only_above_bound, Bool)          \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(discounts, DORVANT_DISCOUNTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_DISCOUNTS_COLUMNS

}  // namespace dorvant::entity::discounts
