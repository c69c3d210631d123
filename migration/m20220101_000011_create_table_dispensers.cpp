#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000011 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "dispensers",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          integer_col("base_address").not_null(),
          string_col("port_id").not_null(),
          string_col("camera_id").null(),
          string_col("state", 100).not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("port_id", "dispenser_ports", "id"),
              foreign_key("camera_id", "cameras", "id"),
              device_fk(),
          },
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"dispensers"}); }

}  // namespace m20220101_000011

Migration m20220101_000011_create_table_dispensers() {
  return {"m20220101_000011_create_table_dispensers", &m20220101_000011::up, &m20220101_000011::down};
}

}  // namespace dorvant::migration
