#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260314_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "sync_queue",
      .columns =
          {
              integer_col("id").not_null().primary_key().auto_increment(),
              string_col("entity_type", 50).not_null(),
              string_col("entity_id").not_null(),
              string_col("action", 10).not_null().default_value("upsert"),
              text_col("data").not_null(),
              big_integer_col("version").not_null().default_value(std::int64_t{1}),
              string_col("updated_at").not_null(),
              boolean_col("synced").not_null().default_value(false),
              timestamp_col("created_at").not_null().default_value(CurrentTimestamp{}),
          },
  }));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_sync_queue_synced", .table = "sync_queue", .columns = {"synced"}}));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_sync_queue_entity", .table = "sync_queue", .columns = {"entity_type", "entity_id"}}));
  return schema.create_table({
      .name = "sync_status",
      .columns =
          {
              string_col("entity_type", 50).not_null().primary_key(),
              string_col("last_synced_at"),
              string_col("last_cursor"),
              timestamp_col("updated_at").not_null().default_value(CurrentTimestamp{}),
          },
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"sync_queue", "sync_status"}); }

}  // namespace m20260314_000001

Migration m20260314_000001_create_sync_tables() {
  return {"m20260314_000001_create_sync_tables", &m20260314_000001::up, &m20260314_000001::down};
}

}  // namespace dorvant::migration
