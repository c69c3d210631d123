#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260604_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("PRAGMA foreign_keys = OFF"));
  DORVANT_MIGRATION_TRY(
      add_columns(schema, "cards",
                  {string_col("hw_id").null(), decimal_col("balance").not_null().default_value(std::int64_t{0}),
                   decimal_col("reserved").not_null().default_value(std::int64_t{0})}));
  DORVANT_MIGRATION_TRY(add_columns(schema, "contract_products",
                                    {decimal_col("reserved").not_null().default_value(std::int64_t{0}),
                                     string_col("limit_type").not_null().default_value("Volume")}));
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "card_topups",
      .columns =
          {
              id_col(),
              string_col("card_id").not_null(),
              decimal_col("amount").not_null(),
              string_col("order_id").null(),
              string_col("comment").not_null().default_value(std::string()),
              string_col("created_by").null(),
              string_col("device_id").not_null(),
              string_col("created_at").not_null().default_value("CURRENT_TIMESTAMP"),
              big_integer_col("version").not_null().default_value(std::int64_t{1}),
          },
      .foreign_keys = {foreign_key("card_id", "cards", "id"), device_fk()},
  }));
  return schema.create_index({.name = "idx_cards_hw_id", .table = "cards", .columns = {"hw_id"}});
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.drop_index({.name = "idx_cards_hw_id"}));
  return drop_tables(schema, {"card_topups"});
}

}  // namespace m20260604_000001

Migration m20260604_000001_card_billing() {
  return {"m20260604_000001_card_billing", &m20260604_000001::up, &m20260604_000001::down};
}

}  // namespace dorvant::migration
