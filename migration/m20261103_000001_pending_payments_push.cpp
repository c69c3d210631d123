#include "migration/modules.hpp"
#include "migration/pending_push.hpp"

namespace dorvant::migration {

namespace m20261103_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(create_pending_row_push(schema));
  return queue_live_rows(schema, "payments", "payments");
}

StepResult down(SchemaManager& schema) {
  return schema.execute("DELETE FROM _pending_row_push WHERE entity_type = 'payments'");
}

}  // namespace m20261103_000001

Migration m20261103_000001_pending_payments_push() {
  return {"m20261103_000001_pending_payments_push", &m20261103_000001::up, &m20261103_000001::down};
}

}  // namespace dorvant::migration
