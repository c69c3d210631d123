#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000027 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "users",
      .columns = with_row_stamps({
          id_col(),
          string_col("full_name").not_null(),
          string_col("username").not_null(),
          string_col("password").not_null(),
          string_col("phone_number").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  }));
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "roles",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  }));
  return schema.create_table(link_table("user_to_role", "user_id", "users", "role_id", "roles"));
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"users", "roles", "user_to_role"}); }

}  // namespace m20220101_000027

Migration m20220101_000027_create_table_users() {
  return {"m20220101_000027_create_table_users", &m20220101_000027::up, &m20220101_000027::down};
}

}  // namespace dorvant::migration
