#pragma once
// Table `contract_cars`. Cars of a fleet contract.

#include "entity/active_model.hpp"

namespace dorvant::entity::contract_cars {

#define DORVANT_CONTRACT_CARS_COLUMNS(C) \
  C(id, Text)                            \
  C(contract_id, Text)                   \
  C(name, Text)                          \
  C(comment, Text)                       \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(contract_cars, DORVANT_CONTRACT_CARS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CONTRACT_CARS_COLUMNS

}  // namespace dorvant::entity::contract_cars
