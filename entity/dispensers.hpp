#pragma once
// Table `dispensers`. Fuel dispensers and EV chargers of the station.

#include "entity/active_model.hpp"

namespace dorvant::entity::dispensers {

#define DORVANT_DISPENSERS_COLUMNS(C) \
  C(id, Text)                         \
  C(name, Text)                       \
  C(base_address, I32)                \
  C(port_id, OptText)                 \
  C(camera_id, OptText)               \
  C(state, Text)                      \
  C(dispenser_type, Text)             \
  C(csms_charge_point_id, OptText)    \
  C(max_single_volume, OptText)       \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(dispensers, DORVANT_DISPENSERS_COLUMNS, natural_key, Column::id)
#undef DORVANT_DISPENSERS_COLUMNS

}  // namespace dorvant::entity::dispensers
