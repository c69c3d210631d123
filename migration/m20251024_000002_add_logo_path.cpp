#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20251024_000002 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "device_config", {string_col("logo_path").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "device_config", {"logo_path"}); }

}  // namespace m20251024_000002

Migration m20251024_000002_add_logo_path() {
  return {"m20251024_000002_add_logo_path", &m20251024_000002::up, &m20251024_000002::down};
}

}  // namespace dorvant::migration
