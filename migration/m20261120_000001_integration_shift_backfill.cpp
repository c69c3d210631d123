#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261120_000001 {

StepResult up(SchemaManager& schema) {
  return schema.execute("ALTER TABLE integration_settings ADD COLUMN shifts_backfilled_at TEXT NULL");
}

}  // namespace m20261120_000001

Migration m20261120_000001_integration_shift_backfill() {
  return {"m20261120_000001_integration_shift_backfill", &m20261120_000001::up, &no_change};
}

}  // namespace dorvant::migration
