#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

namespace dorvant::migration {

namespace m20261030_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  DORVANT_MIGRATION_TRY(queue_live_rows(schema, "order_items", "order_items"));
  return queue_live_rows(schema, "fueling_orders", "fueling_order");
}

StepResult down(SchemaManager& schema) {
  return schema.execute("DELETE FROM _pending_row_push WHERE entity_type IN ('order_items', 'fueling_orders')");
}

}  // namespace m20261030_000001

Migration m20261030_000001_pending_order_children_push() {
  return {"m20261030_000001_pending_order_children_push", &m20261030_000001::up, &m20261030_000001::down};
}

}  // namespace dorvant::migration
