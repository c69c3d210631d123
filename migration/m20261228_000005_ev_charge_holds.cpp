#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261228_000005 {

// A charge whose end the till did not bill because the charging service's figure could not be
// true (negative, below the session's meter, past what the connector can deliver): one row per
// fuelling order, with the words the operator reads and the figure refused. Kept on this till
// only (no change record, no central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"ev_charge_holds\" (\"fueling_order_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"order_id\" TEXT NOT NULL, \"transaction_id\" INTEGER NULL, \"energy_kwh\" REAL NULL, "
      "\"message\" TEXT NOT NULL, \"created_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"ev_charge_holds\""); }

}  // namespace m20261228_000005

Migration m20261228_000005_ev_charge_holds() {
  return {"m20261228_000005_ev_charge_holds", &m20261228_000005::up, &m20261228_000005::down};
}

}  // namespace dorvant::migration
