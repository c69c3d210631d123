#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000024 {

StepResult up(SchemaManager& schema) {
  return schema.create_table({
      .name = "tanks",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          string_col("protocol").default_value(std::string()),
          tiny_unsigned_col("address").default_value(std::int64_t{1}),
          string_col("server_address").default_value(std::string()),
          integer_col("server_port").default_value(NullDefault{}),
          string_col("port_name").default_value(std::string()),
          integer_col("port_speed").default_value(NullDefault{}),
          decimal_col("balance").not_null(),
          decimal_col("volume_max").not_null(),
          string_col("product_id").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("product_id", "products", "id"), device_fk()},
  });
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"tanks"}); }

}  // namespace m20220101_000024

Migration m20220101_000024_create_table_tanks() {
  return {"m20220101_000024_create_table_tanks", &m20220101_000024::up, &m20220101_000024::down};
}

}  // namespace dorvant::migration
