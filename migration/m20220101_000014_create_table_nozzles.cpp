#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000014 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "nozzles",
      .columns = with_row_stamps({
          id_col(),
          string_col("dispenser_id").not_null(),
          integer_col("address").unique().not_null(),
          string_col("tank_id").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("tank_id", "tanks", "id"),
              foreign_key("dispenser_id", "dispensers", "id", ForeignKeyAction::Cascade),
              device_fk(),
          },
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"nozzles"}); }

}  // namespace m20220101_000014

Migration m20220101_000014_create_table_nozzles() {
  return {"m20220101_000014_create_table_nozzles", &m20220101_000014::up, &m20220101_000014::down};
}

}  // namespace dorvant::migration
