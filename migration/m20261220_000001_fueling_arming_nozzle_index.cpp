#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261220_000001 {

// The armings of one nozzle by their totaliser reading: the answer path looks up, once for each
// new reading of an idle nozzle without an order, the highest reading up to which its pours are
// billed, and must not read every arming the till ever made to find it.
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE INDEX IF NOT EXISTS \"idx_fueling_order_arming_nozzle_total\" ON \"fueling_order_arming\" "
      "(\"nozzle_id\", \"volume_total\")");
}

StepResult down(SchemaManager& schema) {
  return schema.execute("DROP INDEX IF EXISTS \"idx_fueling_order_arming_nozzle_total\"");
}

}  // namespace m20261220_000001

Migration m20261220_000001_fueling_arming_nozzle_index() {
  return {"m20261220_000001_fueling_arming_nozzle_index", &m20261220_000001::up, &m20261220_000001::down};
}

}  // namespace dorvant::migration
