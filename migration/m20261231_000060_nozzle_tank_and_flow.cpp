#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261231_000060 {

// Each reading of a nozzle's totaliser keeps the tank the nozzle drew from when it was taken, so a
// pour found later past it (made while the till was down) is billed as that tank's product even
// when the nozzle was moved to another tank since; readings kept before have none and fall back on
// the nozzle's tank. Each nozzle may have a flow bound of its own (whole litres a minute) that its
// totaliser readings are held to; a nozzle without one has the default. Both on this till only
// (no change record, no central-server row).
StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("ALTER TABLE \"nozzle_totaliser_readings\" ADD COLUMN \"tank_id\" TEXT NULL"));
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_flow_bounds\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"litres_per_minute\" INTEGER NOT NULL, \"updated_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("DROP TABLE IF EXISTS \"nozzle_flow_bounds\""));
  return schema.execute("ALTER TABLE \"nozzle_totaliser_readings\" DROP COLUMN \"tank_id\"");
}

}  // namespace m20261231_000060

Migration m20261231_000060_nozzle_tank_and_flow() {
  return {"m20261231_000060_nozzle_tank_and_flow", &m20261231_000060::up, &m20261231_000060::down};
}

}  // namespace dorvant::migration
