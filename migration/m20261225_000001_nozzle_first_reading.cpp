#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261225_000001 {

// The first volume totaliser this till read of a nozzle no arming covers (one that never sold
// through it), with the newest fuelling order of the nozzle then: a pour the pump makes there
// while the core is down is found past this reading, as past an arming. Kept on this till only
// (no change record, no central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_first_reading\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"volume_total\" INTEGER NOT NULL, \"fueling_rowid\" INTEGER NOT NULL, \"created_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_first_reading\""); }

}  // namespace m20261225_000001

Migration m20261225_000001_nozzle_first_reading() {
  return {"m20261225_000001_nozzle_first_reading", &m20261225_000001::up, &m20261225_000001::down};
}

}  // namespace dorvant::migration
