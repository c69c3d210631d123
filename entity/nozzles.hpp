#pragma once
// Table `nozzles`. Nozzles of the dispensers (connectors of an EV charger).

#include "entity/active_model.hpp"

namespace dorvant::entity::nozzles {

#define DORVANT_NOZZLES_COLUMNS(C) \
  C(id, Text)                      \
  C(dispenser_id, Text)            \
  C(address, I32)                  \
  C(nozzle_no, OptI32)             \
  C(tank_id, OptText)              \
  C(csms_connector_id, OptI32)     \
  C(connector_type, OptText)       \
  C(max_power_kw, OptDouble)       \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(nozzles, DORVANT_NOZZLES_COLUMNS, natural_key, Column::id)
#undef DORVANT_NOZZLES_COLUMNS

}  // namespace dorvant::entity::nozzles
