#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261231_000070 {

// A totaliser reading of a nozzle that its record could not believe, kept until further readings
// confirm or refute it: its first reading, the newest that agreed with it, how many agreed and
// when the first and the newest were read. So a core started again goes on confirming it where
// the last one stopped. One row per nozzle, on this till only (no change record, no
// central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_totaliser_doubts\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"first_volume\" INTEGER NOT NULL, \"volume\" INTEGER NOT NULL, \"readings\" INTEGER NOT NULL, "
      "\"first_seen\" TEXT NOT NULL, \"last_seen\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_totaliser_doubts\""); }

}  // namespace m20261231_000070

Migration m20261231_000070_nozzle_totaliser_doubts() {
  return {"m20261231_000070_nozzle_totaliser_doubts", &m20261231_000070::up, &m20261231_000070::down};
}

}  // namespace dorvant::migration
