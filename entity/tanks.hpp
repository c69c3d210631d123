#pragma once
// Table `tanks`. Fuel tanks with their gauge settings. The gauge address is read as 0 to 255.

#include "entity/active_model.hpp"

namespace dorvant::entity::tanks {

#define DORVANT_TANKS_COLUMNS(C) \
  C(id, Text)                    \
  C(name, Text)                  \
  C(protocol, OptText)           \
  C(address, OptU8)              \
  C(server_address, OptText)     \
  C(server_port, OptI32)         \
  C(port_name, OptText)          \
  C(port_speed, OptI32)          \
  C(balance, Dec)                \
  C(volume_max, Dec)             \
  C(product_id, Text)            \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(tanks, DORVANT_TANKS_COLUMNS, natural_key, Column::id)
#undef DORVANT_TANKS_COLUMNS

}  // namespace dorvant::entity::tanks
