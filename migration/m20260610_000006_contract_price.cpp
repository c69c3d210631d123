#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) { return add_columns(schema, "contracts", {string_col("contract_price").null()}); }

}  // namespace

Migration m20260610_000006_contract_price() { return {"m20260610_000006_contract_price", &up, &no_change}; }

}  // namespace dorvant::migration
