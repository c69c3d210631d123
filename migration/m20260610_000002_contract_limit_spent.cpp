#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000002 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "contracts", {string_col("limit_spent").not_null().default_value("0")});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "contracts", {"limit_spent"}); }

}  // namespace m20260610_000002

Migration m20260610_000002_contract_limit_spent() {
  return {"m20260610_000002_contract_limit_spent", &m20260610_000002::up, &m20260610_000002::down};
}

}  // namespace dorvant::migration
