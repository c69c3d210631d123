#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260915_000001 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "discounts", {text_col("order_types").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "discounts", {"order_types"}); }

}  // namespace m20260915_000001

Migration m20260915_000001_discount_order_types() {
  return {"m20260915_000001_discount_order_types", &m20260915_000001::up, &m20260915_000001::down};
}

}  // namespace dorvant::migration
