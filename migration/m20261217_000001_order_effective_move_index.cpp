#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

// The reports file an order under its effective move date (d_received when set, else d_move);
// a period on it reads this index instead of every order.
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE INDEX IF NOT EXISTS idx_orders_effective_move ON orders (COALESCE(d_received, d_move))");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP INDEX IF EXISTS idx_orders_effective_move"); }

}  // namespace

Migration m20261217_000001_order_effective_move_index() {
  return {"m20261217_000001_order_effective_move_index", &up, &down};
}

}  // namespace dorvant::migration
