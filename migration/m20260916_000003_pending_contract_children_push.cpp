#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

namespace dorvant::migration {

namespace m20260916_000003 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  DORVANT_MIGRATION_TRY(queue_live_rows(schema, "contract_cars", "contract_cars"));
  return queue_live_rows(schema, "contract_products", "contract_products");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS _pending_row_push"); }

}  // namespace m20260916_000003

Migration m20260916_000003_pending_contract_children_push() {
  return {"m20260916_000003_pending_contract_children_push", &m20260916_000003::up, &m20260916_000003::down};
}

}  // namespace dorvant::migration
