#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "contracts", {string_col("limit_spent").not_null().default_value("0")});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "contracts", {"limit_spent"}); }

}  // namespace

Migration m20260610_000002_contract_limit_spent() { return {"m20260610_000002_contract_limit_spent", &up, &down}; }

}  // namespace dorvant::migration
