/*
 * Creates the push queue and fills it with one INSERT ... SELECT per table.
 */
#include "migration/pending_push.hpp"

#include <string>

namespace dorvant::migration {

StepResult create_pending_row_push(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS _pending_row_push (\n"
      "entity_type TEXT NOT NULL,\n"
      "entity_id TEXT NOT NULL,\n"
      "PRIMARY KEY (entity_type, entity_id)\n"
      ")");
}

// The queue's two-column primary key makes OR IGNORE skip queued pairs; the table needs id and
// deleted_at columns, a null deleted_at meaning live.
StepResult queue_live_rows(SchemaManager& schema, std::string_view entity_type, std::string_view table) {
  return schema.execute("INSERT OR IGNORE INTO _pending_row_push (entity_type, entity_id)\nSELECT '" +
                        std::string(entity_type) + "', id FROM " + std::string(table) + " WHERE deleted_at IS NULL");
}

}  // namespace dorvant::migration
