/*
 * Creates the limits table with its indexes and drops it again. A limit belongs to a card and may
 * narrow to a product or carry a discount, and the delete actions of its keys follow from that.
 */
#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20220101_000003 {

StepResult up(SchemaManager& schema) {
  // Deleting a card deletes its limits, while deleting a product or discount keeps the limit and
  // clears the reference. SetNull needs those two columns to stay nullable.
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "limits",
      .columns = with_row_stamps({
          id_col(),
          string_col("card_id").not_null(),
          string_col("limit_type").not_null(),
          string_col("product_id").null(),
          timestamp_col("d_begin").not_null(),
          timestamp_col("d_end").not_null(),
          boolean_col("include_holidays").not_null().default_value(true),
          double_col("limit_value").not_null().default_value(std::int64_t{0}),
          string_col("discount_id").null(),
          string_col("comment").not_null().default_value(std::string()),
          string_col("device_id").not_null(),
      }),
      .foreign_keys =
          {
              foreign_key("card_id", "cards", "id", ForeignKeyAction::Cascade),
              foreign_key("product_id", "products", "id", ForeignKeyAction::SetNull),
              foreign_key("discount_id", "discounts", "id", ForeignKeyAction::SetNull),
              device_fk(),
          },
  }));
  // The indexes come after the table they name, and if_not_exists lets a step pass when its index
  // is already there.
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_limits_card_id", .table = "limits", .columns = {"card_id"}, .if_not_exists = true}));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_limits_product_id", .table = "limits", .columns = {"product_id"}, .if_not_exists = true}));
  // With d_begin first, the index helps searches by d_begin, alone or with d_end, but hardly those
  // by d_end alone.
  return schema.create_index(
      {.name = "idx_limits_dates", .table = "limits", .columns = {"d_begin", "d_end"}, .if_not_exists = true});
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"limits"}); }

}  // namespace m20220101_000003

Migration m20220101_000003_create_table_limits() {
  return {"m20220101_000003_create_table_limits", &m20220101_000003::up, &m20220101_000003::down};
}

}  // namespace dorvant::migration
