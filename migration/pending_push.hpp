#pragma once

#include <string_view>

#include "migration/migration.hpp"

namespace dorvant::migration {

// Creates `_pending_row_push`, the queue of rows the sync engine pushes once
// more, when it is missing.
StepResult create_pending_row_push(SchemaManager& schema);

// Queues every live row of `table` under `entity_type`; pairs already queued
// stay as they are.
StepResult queue_live_rows(SchemaManager& schema, std::string_view entity_type, std::string_view table);

}  // namespace dorvant::migration
