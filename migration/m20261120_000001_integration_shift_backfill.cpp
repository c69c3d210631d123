#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) {
  return schema.execute("ALTER TABLE integration_settings ADD COLUMN shifts_backfilled_at TEXT NULL");
}

}  // namespace

Migration m20261120_000001_integration_shift_backfill() {
  return {"m20261120_000001_integration_shift_backfill", &up, &no_change};
}

}  // namespace dorvant::migration
