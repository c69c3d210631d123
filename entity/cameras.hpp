#pragma once
// Table `cameras`. Cameras known to the station.

#include "entity/active_model.hpp"

namespace dorvant::entity::cameras {

#define DORVANT_CAMERAS_COLUMNS(C) \
  C(id, Text)                      \
  C(camera_type, Text)             \
  C(name, Text)                    \
  C(address, Text)                 \
  DORVANT_SYNC_STAMPS(C)           \
  C(last_synced_at, OptText)
DORVANT_ENTITY(cameras, DORVANT_CAMERAS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CAMERAS_COLUMNS

}  // namespace dorvant::entity::cameras
