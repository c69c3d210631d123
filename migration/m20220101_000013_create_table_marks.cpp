#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000013 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "marks",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"marks"}); }

}  // namespace m20220101_000013

Migration m20220101_000013_create_table_marks() {
  return {"m20220101_000013_create_table_marks", &m20220101_000013::up, &m20220101_000013::down};
}

}  // namespace dorvant::migration
