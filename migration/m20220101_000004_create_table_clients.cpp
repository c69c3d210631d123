/*
 * Creates and drops the clients table, the parent that the client_id keys of cards and contracts
 * point to.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000004 {

StepResult up(SchemaManager& schema) {
  // The unique login keeps two rows from sharing one. The columns from document_code to contact
  // state neither null() nor not_null(), so string_col's default decides whether they may be
  // empty.
  return schema.create_table({
      .name = "clients",
      .columns = with_row_stamps({
          id_col(),
          string_col("client_type").not_null(),
          string_col("name").not_null(),
          string_col("name_short").not_null(),
          string_col("document_code"),
          string_col("address"),
          string_col("tax_code"),
          string_col("bank"),
          string_col("contact"),
          string_col("login").unique().not_null(),
          string_col("password").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"clients"}); }

}  // namespace m20220101_000004

Migration m20220101_000004_create_table_clients() {
  return {"m20220101_000004_create_table_clients", &m20220101_000004::up, &m20220101_000004::down};
}

}  // namespace dorvant::migration
