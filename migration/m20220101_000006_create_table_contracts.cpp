/*
 * Creates contracts and two tables that hang from it, contract_products and contract_cars, and
 * drops all three on the way down. Both point to a contract by contract_id, so contracts is
 * created first.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000006 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "contracts",
      .columns = with_row_stamps({
          id_col(),
          string_col("client_id").not_null(),
          string_col("name").not_null(),
          string_col("contract_name").not_null(),
          timestamp_col("d_begin").not_null(),
          timestamp_col("d_end").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("client_id", "clients", "id"), device_fk()},
  }));
  // Each line needs a contract and a product, while the discount may be null. Unlike the card key
  // of limits, these keys name no delete action, so foreign_key's default decides what deleting a
  // contract does to its lines.
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "contract_products",
      .columns = with_row_stamps({
          id_col(),
          string_col("contract_id").not_null(),
          string_col("product_id").not_null(),
          integer_col("article").not_null(),
          decimal_col("count").not_null(),
          string_col("discount_id").null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("contract_id", "contracts", "id"),
              foreign_key("product_id", "products", "id"),
              foreign_key("discount_id", "discounts", "id"),
              device_fk(),
          },
  }));
  // Cars are kept by name and comment under their contract, with no key to a table of cars.
  return schema.create_table({
      .name = "contract_cars",
      .columns = with_row_stamps({
          id_col(),
          string_col("contract_id").not_null(),
          string_col("name").not_null(),
          string_col("comment").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("contract_id", "contracts", "id"), device_fk()},
  });
}

// Each table that up creates has to be named here, or it would stay behind after a rollback.
StepResult down(SchemaManager& schema) {
  return drop_tables(schema, {"contract_products", "contracts", "contract_cars"});
}

}  // namespace m20220101_000006

Migration m20220101_000006_create_table_contracts() {
  return {"m20220101_000006_create_table_contracts", &m20220101_000006::up, &m20220101_000006::down};
}

}  // namespace dorvant::migration
