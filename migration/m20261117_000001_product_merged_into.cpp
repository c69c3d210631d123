#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261117_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(add_columns(schema, "products", {text_col("merged_into_id").null()}));
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE INDEX IF NOT EXISTS idx_products_merged_into_id ON products (merged_into_id) "
                     "WHERE merged_into_id IS NOT NULL"));
  return schema.execute(
      "UPDATE sync_status SET last_synced_at = NULL, last_cursor = NULL "
      "WHERE entity_type = 'products'");
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("DROP INDEX IF EXISTS idx_products_merged_into_id"));
  return drop_columns(schema, "products", {"merged_into_id"});
}

}  // namespace m20261117_000001

Migration m20261117_000001_product_merged_into() {
  return {"m20261117_000001_product_merged_into", &m20261117_000001::up, &m20261117_000001::down};
}

}  // namespace dorvant::migration
