#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000004 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "contracts",
                     {string_col("status").not_null().default_value("Draft"), string_col("signed_at").null(),
                      string_col("signed_by").null()});
}

}  // namespace m20260610_000004

Migration m20260610_000004_contract_status() {
  return {"m20260610_000004_contract_status", &m20260610_000004::up, &no_change};
}

}  // namespace dorvant::migration
