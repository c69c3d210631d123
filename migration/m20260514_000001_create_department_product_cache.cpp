#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260514_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "department_product",
      .columns =
          {
              string_col("department_id").not_null(),
              string_col("product_id").not_null(),
              string_col("company_id").not_null(),
              decimal_col("balance").not_null(),
              string_col("created_at").not_null().default_value("CURRENT_TIMESTAMP"),
              string_col("updated_at").not_null().default_value("CURRENT_TIMESTAMP"),
              string_col("deleted_at"),
              big_integer_col("version").not_null().default_value(std::int64_t{0}),
          },
      .keys = {TableKey{.columns = {"department_id", "product_id"}}},
  }));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_department_product_product_id", .table = "department_product", .columns = {"product_id"}}));
  return schema.create_index(
      {.name = "idx_department_product_updated_at", .table = "department_product", .columns = {"updated_at"}});
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"department_product"}); }

}  // namespace m20260514_000001

Migration m20260514_000001_create_department_product_cache() {
  return {"m20260514_000001_create_department_product_cache", &m20260514_000001::up, &m20260514_000001::down};
}

}  // namespace dorvant::migration
