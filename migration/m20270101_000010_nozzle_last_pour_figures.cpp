#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20270101_000010 {

// The pump's figures of its last pour (their volume, in hundredths of a litre), as last read on
// an idle nozzle, and a count its totaliser stood at by then in that series of the nozzle's
// record. A core started again holds the figures it reads first against these: figures that
// differ are a pour that ended while it was away, so a stale totaliser answer is never taken for
// the count. One row per nozzle, on this till only (no change record, no central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_last_pour_figures\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"volume\" INTEGER NOT NULL, \"at_total\" INTEGER NOT NULL, \"series\" INTEGER NOT NULL, "
      "\"read_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_last_pour_figures\""); }

}  // namespace m20270101_000010

Migration m20270101_000010_nozzle_last_pour_figures() {
  return {"m20270101_000010_nozzle_last_pour_figures", &m20270101_000010::up, &m20270101_000010::down};
}

}  // namespace dorvant::migration
