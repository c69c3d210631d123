/*
 * Creates and drops the dispenser_ports table, which keeps a protocol, a port name and a speed per
 * row. All three are required, and no unique rule is set on port_name, so the table itself accepts
 * two rows for one port.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000010 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "dispenser_ports",
      .columns = with_row_stamps({
          id_col(),
          string_col("protocol").not_null(),
          string_col("port_name").not_null(),
          integer_col("port_speed").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"dispenser_ports"}); }

}  // namespace m20220101_000010

Migration m20220101_000010_create_table_dispenser_ports() {
  return {"m20220101_000010_create_table_dispenser_ports", &m20220101_000010::up, &m20220101_000010::down};
}

}  // namespace dorvant::migration
