#pragma once
// Table `card_topups`. Top-ups of fuel cards.

#include "entity/active_model.hpp"

namespace dorvant::entity::card_topups {

#define DORVANT_CARD_TOPUPS_COLUMNS(C) \
  C(id, Text)                          \
  C(card_id, Text)                     \
  C(amount, Dec)                       \
  C(order_id, OptText)                 \
  C(comment, Text)                     \
  C(created_by, OptText)               \
  C(device_id, Text)                   \
  C(created_at, Text)                  \
  C(version, I64)
DORVANT_ENTITY(card_topups, DORVANT_CARD_TOPUPS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CARD_TOPUPS_COLUMNS

}  // namespace dorvant::entity::card_topups
