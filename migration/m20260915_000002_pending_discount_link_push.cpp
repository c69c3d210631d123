#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260915_000002 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE TABLE IF NOT EXISTS _pending_discount_link_push (\n"
                     "    discount_id TEXT PRIMARY KEY NOT NULL\n"
                     ")"));
  return schema.execute(
      "INSERT OR IGNORE INTO _pending_discount_link_push (discount_id)\n"
      "SELECT discount_id FROM discount_to_product\n"
      "UNION\n"
      "SELECT discount_id FROM discount_to_group");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS _pending_discount_link_push"); }

}  // namespace m20260915_000002

Migration m20260915_000002_pending_discount_link_push() {
  return {"m20260915_000002_pending_discount_link_push", &m20260915_000002::up, &m20260915_000002::down};
}

}  // namespace dorvant::migration
