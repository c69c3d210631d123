#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000025 {

StepResult up(SchemaManager& schema) {
  auto columns = with_row_stamps({
      id_col(),
      string_col("name").not_null(),
      string_col("short_name").not_null(),
      string_col("device_id").not_null(),
  });
  columns.push_back(string_col("last_synced_at"));
  DORVANT_MIGRATION_TRY(
      schema.create_table({.name = "units", .columns = std::move(columns), .foreign_keys = {device_fk()}}));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_units_updated_at", .table = "units", .columns = {"updated_at"}}));
  return schema.create_index({.name = "idx_units_deleted_at", .table = "units", .columns = {"deleted_at"}});
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"units"}); }

}  // namespace m20220101_000025

Migration m20220101_000025_create_table_units() {
  return {"m20220101_000025_create_table_units", &m20220101_000025::up, &m20220101_000025::down};
}

}  // namespace dorvant::migration
