#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) { return add_columns(schema, "discounts", {text_col("order_types").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "discounts", {"order_types"}); }

}  // namespace

Migration m20260915_000001_discount_order_types() { return {"m20260915_000001_discount_order_types", &up, &down}; }

}  // namespace dorvant::migration
