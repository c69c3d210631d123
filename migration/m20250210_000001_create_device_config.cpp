#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20250210_000001 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "device_config",
      .columns =
          {
              string_col("id").not_null().default_value("singleton").primary_key(),
              string_col("device_uuid").not_null().unique(),
              string_col("device_id").unique(),
              string_col("device_name").not_null(),
              string_col("device_token"),
              string_col("server_url"),
              string_col("company_name"),
              string_col("company_tax_code"),
              string_col("company_address"),
              string_col("station_name"),
              string_col("shop_name"),
              string_col("last_sync_at"),
              boolean_col("is_registered").not_null().default_value(false),
              string_col("created_at").not_null().default_value("CURRENT_TIMESTAMP"),
              string_col("updated_at").not_null().default_value("CURRENT_TIMESTAMP"),
          },
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"device_config"}); }

}  // namespace m20250210_000001

Migration m20250210_000001_create_device_config() {
  return {"m20250210_000001_create_device_config", &m20250210_000001::up, &m20250210_000001::down};
}

}  // namespace dorvant::migration
