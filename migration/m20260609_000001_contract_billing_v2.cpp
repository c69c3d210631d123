#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260609_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("PRAGMA foreign_keys = OFF"));
  return add_columns(schema, "fueling_order", {string_col("card_id").null(), string_col("contract_product_id").null()});
}

}  // namespace m20260609_000001

Migration m20260609_000001_contract_billing_v2() {
  return {"m20260609_000001_contract_billing_v2", &m20260609_000001::up, &no_change};
}

}  // namespace dorvant::migration
