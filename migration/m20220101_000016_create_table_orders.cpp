#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000016 {

TableStatement orders_table() {
  return {
      .name = "orders",
      .columns = with_row_stamps({
          id_col(),
          string_col("order_type").not_null(),
          timestamp_col("d_created").not_null(),
          timestamp_col("d_move").null(),
          decimal_col("summ").not_null(),
          decimal_col("tax").not_null(),
          text_col("discard").null(),
          string_col("client_id").null(),
          string_col("contract_id").null(),
          string_col("contract_car_id").null(),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("client_id", "clients", "id"),
              foreign_key("contract_id", "contracts", "id"),
              foreign_key("contract_car_id", "contract_cars", "id"),
              device_fk(),
          },
  };
}

TableStatement payments_table() {
  return {
      .name = "payments",
      .columns = with_row_stamps({
          id_col(),
          string_col("order_id").not_null(),
          string_col("payment_type").not_null(),
          decimal_col("summ").not_null(),
          integer_col("delivery").not_null(),
          string_col("transaction").not_null(),
          string_col("ticket").not_null(),
          string_col("discard"),
          string_col("data").not_null(),
          string_col("card_id"),
      }),
      .foreign_keys =
          {
              foreign_key("order_id", "orders", "id"),
              foreign_key("card_id", "cards", "id"),
          },
  };
}

TableStatement order_items_table() {
  return {
      .name = "order_items",
      .columns = with_row_stamps({
          id_col(),
          string_col("order_id").not_null(),
          string_col("product_id").not_null(),
          decimal_col("count").not_null(),
          decimal_col("price").not_null(),
          decimal_col("discount").not_null(),
          decimal_col("cost").not_null(),
          decimal_col("tax").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("order_id", "orders", "id", ForeignKeyAction::Restrict),
              foreign_key("product_id", "products", "id", ForeignKeyAction::Restrict),
          },
  };
}

TableStatement photos_table() {
  return {
      .name = "photos",
      .columns = with_row_stamps({
          id_col(),
          string_col("order_id").not_null(),
          string_col("camera_id").not_null(),
          timestamp_col("d_created").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("order_id", "orders", "id", ForeignKeyAction::Restrict),
              foreign_key("camera_id", "cameras", "id", ForeignKeyAction::Restrict),
          },
  };
}

TableStatement fueling_order_table() {
  return {
      .name = "fueling_order",
      .columns = with_row_stamps({
          id_col(),
          string_col("title", 50).not_null(),
          timestamp_col("d_created").not_null(),
          timestamp_col("d_move").null(),
          string_col("order_item_id").not_null().unique(),
          string_col("nozzle_id").not_null(),
          decimal_col("preset_volume").not_null(),
          decimal_col("preset_amount").not_null(),
          decimal_col("volume").not_null(),
          decimal_col("amount").not_null(),
          string_col("preset_type", 100).not_null(),
          string_col("fueling_type", 100).not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("order_item_id", "order_items", "id", ForeignKeyAction::Cascade),
              foreign_key("nozzle_id", "nozzles", "id", ForeignKeyAction::NoAction),
          },
  };
}

TableStatement order_item_taxes_table() {
  return {
      .name = "order_item_taxes",
      .columns =
          {
              id_col(),
              string_col("order_item_id").not_null(),
              string_col("name").not_null(),
              decimal_col("value").not_null(),
              decimal_col("rate").null(),
          },
      .foreign_keys = {foreign_key("order_item_id", "order_items", "id", ForeignKeyAction::Cascade)},
  };
}

TableStatement order_item_discounts_table() {
  return {
      .name = "order_item_discounts",
      .columns =
          {
              id_col(),
              string_col("order_item_id").not_null(),
              string_col("name").not_null(),
              decimal_col("value").not_null(),
          },
      .foreign_keys = {foreign_key("order_item_id", "order_items", "id", ForeignKeyAction::Cascade)},
  };
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table(orders_table()));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_orders_client", .table = "orders", .columns = {"client_id"}}));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_orders_contract", .table = "orders", .columns = {"contract_id"}}));
  DORVANT_MIGRATION_TRY(
      schema.create_index({.name = "idx_orders_contract_car", .table = "orders", .columns = {"contract_car_id"}}));
  DORVANT_MIGRATION_TRY(schema.create_table(payments_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(order_items_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(photos_table()));
  DORVANT_MIGRATION_TRY(schema.create_table(link_table("order_item_to_contract_product", "order_item_id", "order_items",
                                                       "contract_product_id", "contract_products")));
  DORVANT_MIGRATION_TRY(schema.create_table(fueling_order_table()));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_fueling_order_nozzle", .table = "fueling_order", .columns = {"nozzle_id"}, .if_not_exists = true}));
  DORVANT_MIGRATION_TRY(schema.create_index({.name = "idx_fueling_order_order_item",
                                             .table = "fueling_order",
                                             .columns = {"order_item_id"},
                                             .unique = true}));
  DORVANT_MIGRATION_TRY(schema.create_table(order_item_taxes_table()));
  return schema.create_table(order_item_discounts_table());
}

StepResult down(SchemaManager& schema) {
  return drop_tables(schema, {"order_item_discounts", "order_item_taxes", "photos", "order_item_to_contract_product",
                              "fueling_order", "order_items", "payments", "orders"});
}

}  // namespace m20220101_000016

Migration m20220101_000016_create_table_orders() {
  return {"m20220101_000016_create_table_orders", &m20220101_000016::up, &m20220101_000016::down};
}

}  // namespace dorvant::migration
