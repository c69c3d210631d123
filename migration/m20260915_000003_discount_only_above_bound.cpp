#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260915_000003 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "discounts", {boolean_col("only_above_bound").not_null().default_value(false)});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "discounts", {"only_above_bound"}); }

}  // namespace m20260915_000003

Migration m20260915_000003_discount_only_above_bound() {
  return {"m20260915_000003_discount_only_above_bound", &m20260915_000003::up, &m20260915_000003::down};
}

}  // namespace dorvant::migration
