#pragma once
// Table `sync_queue`. Queue of local changes for the central server; the key is assigned by the database.

#include "entity/active_model.hpp"

namespace dorvant::entity::sync_queue {

#define DORVANT_SYNC_QUEUE_COLUMNS(C) \
  C(id, I32)                          \
  C(entity_type, Text)                \
  C(entity_id, Text)                  \
  C(action, Text)                     \
  C(data, LongText)                   \
  C(version, I64)                     \
  C(updated_at, Text)                 \
  C(synced, Bool)                     \
  C(created_at, Text)
DORVANT_ENTITY(sync_queue, DORVANT_SYNC_QUEUE_COLUMNS, auto_increment, Column::id)
#undef DORVANT_SYNC_QUEUE_COLUMNS

}  // namespace dorvant::entity::sync_queue
