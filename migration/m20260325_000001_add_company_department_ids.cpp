#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260325_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(
      schema, "device_config",
      {string_col("company_id").null(), string_col("department_id").null(), string_col("department_name").null()});
}

StepResult down(SchemaManager& schema) {
  return drop_columns(schema, "device_config", {"company_id", "department_id", "department_name"});
}

}  // namespace m20260325_000001

Migration m20260325_000001_add_company_department_ids() {
  return {"m20260325_000001_add_company_department_ids", &m20260325_000001::up, &m20260325_000001::down};
}

}  // namespace dorvant::migration
