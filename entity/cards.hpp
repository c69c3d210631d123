#pragma once
// Table `cards`. Fuel cards with their balances and holds.

#include "entity/active_model.hpp"

namespace dorvant::entity::cards {

#define DORVANT_CARDS_COLUMNS(C) \
  C(id, Text)                    \
  C(client_id, OptText)          \
  C(contract_car_id, OptText)    \
  C(name, Text)                  \
  C(hw_id, OptText)              \
  C(balance, Dec)                \
  C(reserved, Dec)               \
  C(d_begin, Time)               \
  C(d_end, Time)                 \
  C(state, Text)                 \
  C(comment, Text)               \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(cards, DORVANT_CARDS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CARDS_COLUMNS

}  // namespace dorvant::entity::cards
