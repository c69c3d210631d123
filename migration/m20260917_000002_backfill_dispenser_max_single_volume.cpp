#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

namespace dorvant::migration {

namespace m20260917_000002 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  DORVANT_MIGRATION_TRY(
      schema.execute("INSERT OR IGNORE INTO _pending_row_push (entity_type, entity_id)\n"
                     "SELECT 'dispensers', id FROM dispensers\n"
                     "WHERE max_single_volume IS NULL\n"
                     "AND dispenser_type <> 'EvCharger'\n"
                     "AND deleted_at IS NULL"));
  return schema.execute(
      "UPDATE dispensers SET max_single_volume = '999.99'\n"
      "WHERE max_single_volume IS NULL\n"
      "AND dispenser_type <> 'EvCharger'");
}

}  // namespace m20260917_000002

Migration m20260917_000002_backfill_dispenser_max_single_volume() {
  return {"m20260917_000002_backfill_dispenser_max_single_volume", &m20260917_000002::up, &no_change};
}

}  // namespace dorvant::migration
