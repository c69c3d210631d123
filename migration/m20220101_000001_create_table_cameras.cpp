/*
 * Creates the cameras table and two indexes on it, and drops the table on the way down. The
 * indexed columns updated_at and deleted_at are not listed here, so they have to come from
 * with_row_stamps.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000001 {

StepResult up(SchemaManager& schema) {
  auto columns = with_row_stamps({
      id_col(),
      string_col("camera_type").not_null(),
      string_col("name").not_null(),
      string_col("address").not_null(),
      string_col("device_id").not_null(),
  });
  // Added after the stamps, so it is the last column of the table.
  columns.push_back(string_col("last_synced_at"));
  DORVANT_MIGRATION_TRY(
      schema.create_table({.name = "cameras", .columns = std::move(columns), .foreign_keys = {device_fk()}}));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_cameras_updated_at", .table = "cameras", .columns = {"updated_at"}}));
  return schema.create_index({.name = "idx_cameras_deleted_at", .table = "cameras", .columns = {"deleted_at"}});
}

// Dropping the table takes its indexes with it.
StepResult down(SchemaManager& schema) { return drop_tables(schema, {"cameras"}); }

}  // namespace m20220101_000001

Migration m20220101_000001_create_table_cameras() {
  return {"m20220101_000001_create_table_cameras", &m20220101_000001::up, &m20220101_000001::down};
}

}  // namespace dorvant::migration
