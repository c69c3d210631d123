#include "migration/modules.hpp"

#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260424_100000 {

StepResult up(SchemaManager& schema) {
  auto present = DORVANT_TRY(table_has_column(schema, "device_config", "base_url"));
  if (present) return {};
  return add_columns(schema, "device_config", {string_col("base_url").null()});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "device_config", {"base_url"}); }

}  // namespace m20260424_100000

Migration m20260424_100000_add_base_url() {
  return {"m20260424_100000_add_base_url", &m20260424_100000::up, &m20260424_100000::down};
}

}  // namespace dorvant::migration
