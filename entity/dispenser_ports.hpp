#pragma once
// Table `dispenser_ports`. Serial ports that dispensers are driven over.

#include "entity/active_model.hpp"

namespace dorvant::entity::dispenser_ports {

#define DORVANT_DISPENSER_PORTS_COLUMNS(C) \
  C(id, Text)                              \
  C(protocol, Text)                        \
  C(port_name, Text)                       \
  C(port_speed, I32)                       \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(dispenser_ports, DORVANT_DISPENSER_PORTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_DISPENSER_PORTS_COLUMNS

}  // namespace dorvant::entity::dispenser_ports
