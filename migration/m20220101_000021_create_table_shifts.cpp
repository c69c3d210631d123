#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000021 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "shifts",
      .columns = with_row_stamps({
          id_col(),
          timestamp_col("d_open").not_null(),
          text_col("data_open").not_null(),
          string_col("user_open_id").not_null(),
          timestamp_col("d_close"),
          text_col("data_close"),
          string_col("user_close_id"),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("user_open_id", "users", "id", ForeignKeyAction::Restrict),
              foreign_key("user_close_id", "users", "id", ForeignKeyAction::Restrict),
              device_fk(),
          },
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"shifts"}); }

}  // namespace m20220101_000021

Migration m20220101_000021_create_table_shifts() {
  return {"m20220101_000021_create_table_shifts", &m20220101_000021::up, &m20220101_000021::down};
}

}  // namespace dorvant::migration
