#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261217_000001 {

// The sold-line reports select and sort orders by their effective date: the received date when
// set, else the move date. Indexed, a period reads only its own orders and a page stops early.
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE INDEX IF NOT EXISTS \"idx_orders_effective_date\" ON \"orders\" (COALESCE(d_received, d_move))");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP INDEX IF EXISTS \"idx_orders_effective_date\""); }

}  // namespace m20261217_000001

Migration m20261217_000001_order_effective_date_index() {
  return {"m20261217_000001_order_effective_date_index", &m20261217_000001::up, &m20261217_000001::down};
}

}  // namespace dorvant::migration
