#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260916_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "order_item_discounts",
                     {text_col("unit_type").null(), decimal_col("rate").null(), decimal_col("bound").null(),
                      text_col("bound_type").null(), boolean_col("only_above_bound").not_null().default_value(false),
                      decimal_col("applied_count").null()});
}

StepResult down(SchemaManager& schema) {
  return drop_columns(schema, "order_item_discounts",
                      {"unit_type", "rate", "bound", "bound_type", "only_above_bound", "applied_count"});
}

}  // namespace m20260916_000001

Migration m20260916_000001_order_item_discount_shape() {
  return {"m20260916_000001_order_item_discount_shape", &m20260916_000001::up, &m20260916_000001::down};
}

}  // namespace dorvant::migration
