#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20250209_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "taxes",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          string_col("short_name", 10).not_null(),
          decimal_col("rate").not_null(),
          boolean_col("is_inclusive").not_null(),
          timestamp_col("d_begin").not_null(),
          string_col("order_type").not_null().default_value("Sale"),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  }));
  return schema.create_table(link_table("tax_to_product", "tax_id", "taxes", "product_id", "products"));
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"taxes", "tax_to_product"}); }

}  // namespace m20250209_000001

Migration m20250209_000001_create_table_taxes() {
  return {"m20250209_000001_create_table_taxes", &m20250209_000001::up, &m20250209_000001::down};
}

}  // namespace dorvant::migration
