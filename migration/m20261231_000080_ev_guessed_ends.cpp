#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261231_000080 {

// A charge the recovery finished on the figures the till held, the service listing no session of
// its transaction: the end is the till's guess, and the service's own end, when it comes, bills
// the charge at its figure. One row per fuelling order, on this till only (no change record, no
// central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"ev_guessed_ends\" (\"fueling_order_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"order_id\" TEXT NOT NULL, \"transaction_id\" INTEGER NOT NULL, \"energy_kwh\" REAL NOT NULL, "
      "\"created_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"ev_guessed_ends\""); }

}  // namespace m20261231_000080

Migration m20261231_000080_ev_guessed_ends() {
  return {"m20261231_000080_ev_guessed_ends", &m20261231_000080::up, &m20261231_000080::down};
}

}  // namespace dorvant::migration
