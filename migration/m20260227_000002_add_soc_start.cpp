#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260227_000002 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "fueling_order", {integer_col("soc_start").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "fueling_order", {"soc_start"}); }

}  // namespace m20260227_000002

Migration m20260227_000002_add_soc_start() {
  return {"m20260227_000002_add_soc_start", &m20260227_000002::up, &m20260227_000002::down};
}

}  // namespace dorvant::migration
