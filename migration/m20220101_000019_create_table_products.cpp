#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000019 {

TableStatement products_table() {
  return {
      .name = "products",
      .columns = with_row_stamps({
          id_col(),
          string_col("name").not_null(),
          string_col("short_name").not_null(),
          string_col("product_type").not_null(),
          string_col("unit_id").not_null(),
          string_col("bar_code").unique().not_null(),
          string_col("article").unique().not_null(),
          decimal_col("balance").not_null(),
          string_col("group_id").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("unit_id", "units", "id"),
              foreign_key("group_id", "groups", "id"),
              device_fk(),
          },
  };
}

TableStatement prices_table() {
  return {
      .name = "prices",
      .columns = with_row_stamps({
          id_col(),
          string_col("product_id").not_null(),
          timestamp_col("start_time").not_null(),
          decimal_col("value").not_null(),
          string_col("price_type").not_null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("product_id", "products", "id"), device_fk()},
  };
}

TableStatement discounts_table() {
  return {
      .name = "discounts",
      .columns = with_row_stamps({
          id_col(),
          string_col("name", 100).not_null(),
          string_col("discount_type", 100).not_null(),
          string_col("discount_bound_type").not_null(),
          string_col("discount_unit_type").not_null(),
          string_col("product_type").null(),
          decimal_col("bound").not_null(),
          decimal_col("value").not_null(),
          string_col("order_type").not_null().default_value("Sale"),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {device_fk()},
  };
}

TableStatement groups_table() {
  return {
      .name = "groups",
      .columns = with_row_stamps({
          id_col(),
          string_col("group_type").not_null(),
          string_col("mark_id").null(),
          string_col("name").not_null(),
          string_col("parent_id").null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys = {foreign_key("mark_id", "marks", "id"), device_fk()},
  };
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table(products_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(prices_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(discounts_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(groups_table()));
  DORVANT_MIGRATION_TRY(
      schema.create_table(link_table("discount_to_group", "discount_id", "discounts", "group_id", "groups")));
  // The product link names `prices` as its target; stored schemas carry it so.
  return schema.create_table(link_table("discount_to_product", "discount_id", "discounts", "product_id", "prices"));
}

StepResult down(SchemaManager& schema) {
  return drop_tables(schema, {"products", "prices", "discounts", "groups", "discount_to_group", "discount_to_product"});
}

}  // namespace m20220101_000019

Migration m20220101_000019_create_table_products() {
  return {"m20220101_000019_create_table_products", &m20220101_000019::up, &m20220101_000019::down};
}

}  // namespace dorvant::migration
