#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261218_000001 {

// The pump's volume totaliser when an order was armed on its nozzle, one row per fuelling order,
// kept on this till only (no change record, no central-server row). After a restart a pour still
// open takes figures from its pump only when the totaliser has moved past this reading.
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"fueling_order_arming\" (\"fueling_order_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"nozzle_id\" TEXT NOT NULL, \"volume_total\" INTEGER NOT NULL, \"created_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"fueling_order_arming\""); }

}  // namespace m20261218_000001

Migration m20261218_000001_fueling_order_arming() {
  return {"m20261218_000001_fueling_order_arming", &m20261218_000001::up, &m20261218_000001::down};
}

}  // namespace dorvant::migration
