/*
 * Creates and drops the cards table, whose rows may belong to a client.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000002 {

StepResult up(SchemaManager& schema) {
  // The parent table clients comes from m20220101_000004, so a run in name order creates the key
  // before its parent, which SQLite allows. A null client_id is not checked against clients.
  return schema.create_table({
      .name = "cards",
      .columns = with_row_stamps({
          id_col(),
          string_col("client_id").null(),
          string_col("name").not_null(),
          timestamp_col("d_begin").not_null(),
          timestamp_col("d_end").not_null(),
          string_col("state").not_null(),
          string_col("comment").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("client_id", "clients", "id"), device_fk()},
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"cards"}); }

}  // namespace m20220101_000002

Migration m20220101_000002_create_table_cards() {
  return {"m20220101_000002_create_table_cards", &m20220101_000002::up, &m20220101_000002::down};
}

}  // namespace dorvant::migration
