#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000006 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "contracts", {string_col("contract_price").null()}); }

}  // namespace m20260610_000006

Migration m20260610_000006_contract_price() {
  return {"m20260610_000006_contract_price", &m20260610_000006::up, &no_change};
}

}  // namespace dorvant::migration
