#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20270103_000020 {

// A price write the till put on the line to a nozzle's pump whose outcome the pump has not told
// yet: `price` (whole currency units, as the pump is written), kept before the write's bytes go
// and taken off in the transaction that keeps what the pump's own answer told (a refusal alone
// takes it off). A core started again finds such a write out, maybe taken: it asks the pump
// before any pour found on the nozzle is billed. One row per nozzle, on this till only (no change
// record, no central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_price_writes\" (\"nozzle_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"price\" INTEGER NOT NULL, \"sent_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_price_writes\""); }

}  // namespace m20270103_000020

Migration m20270103_000020_nozzle_price_writes() {
  return {"m20270103_000020_nozzle_price_writes", &m20270103_000020::up, &m20270103_000020::down};
}

}  // namespace dorvant::migration
