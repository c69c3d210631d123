#pragma once
// Table `sync_status`. Pull cursors per synchronised entity type, and the full-upload marker row.

#include "entity/active_model.hpp"

namespace dorvant::entity::sync_status {

#define DORVANT_SYNC_STATUS_COLUMNS(C) \
  C(entity_type, Text)                 \
  C(last_synced_at, OptText)           \
  C(last_cursor, OptText)              \
  C(updated_at, Text)
DORVANT_ENTITY(sync_status, DORVANT_SYNC_STATUS_COLUMNS, natural_key, Column::entity_type)
#undef DORVANT_SYNC_STATUS_COLUMNS

}  // namespace dorvant::entity::sync_status
