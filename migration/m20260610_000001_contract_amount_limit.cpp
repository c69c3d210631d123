#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("PRAGMA foreign_keys = OFF"));
  return add_columns(schema, "contracts",
                     {string_col("limit_amount").null(), string_col("limit_reserved").not_null().default_value("0")});
}

}  // namespace m20260610_000001

Migration m20260610_000001_contract_amount_limit() {
  return {"m20260610_000001_contract_amount_limit", &m20260610_000001::up, &no_change};
}

}  // namespace dorvant::migration
