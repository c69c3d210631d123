#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261106_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(add_columns(schema, "orders",
                                    {timestamp_col("d_received").null(), text_col("created_by_user_id").null(),
                                     text_col("moved_by_user_id").null()}));
  DORVANT_MIGRATION_TRY(add_columns(schema, "order_items", {text_col("base_price").null()}));
  return add_columns(schema, "device_config",
                     {boolean_col("income_price_edit_allowed").not_null().default_value(false),
                      boolean_col("income_backdate_allowed").not_null().default_value(false),
                      integer_col("income_backdate_max_days").not_null().default_value(std::int64_t{7})});
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(drop_columns(
      schema, "device_config", {"income_backdate_max_days", "income_backdate_allowed", "income_price_edit_allowed"}));
  DORVANT_MIGRATION_TRY(drop_columns(schema, "order_items", {"base_price"}));
  return drop_columns(schema, "orders", {"moved_by_user_id", "created_by_user_id", "d_received"});
}

}  // namespace m20261106_000001

Migration m20261106_000001_income_received_and_settings() {
  return {"m20261106_000001_income_received_and_settings", &m20261106_000001::up, &m20261106_000001::down};
}

}  // namespace dorvant::migration
