#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260214_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "device_config",
                     {boolean_col("csms_enabled").not_null().default_value(false), string_col("csms_url").null(),
                      string_col("csms_api_key").null()});
}

StepResult down(SchemaManager& schema) {
  return drop_columns(schema, "device_config", {"csms_enabled", "csms_url", "csms_api_key"});
}

}  // namespace m20260214_000001

Migration m20260214_000001_add_csms_fields() {
  return {"m20260214_000001_add_csms_fields", &m20260214_000001::up, &m20260214_000001::down};
}

}  // namespace dorvant::migration
