#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260703_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "settlement_journal",
      .columns =
          {
              id_col(),
              string_col("order_id").not_null(),
              string_col("op").not_null(),
              string_col("target_id").not_null(),
              string_col("delta_a").not_null(),
              string_col("delta_b").not_null(),
              string_col("status").not_null().default_value("Pending"),
              integer_col("attempts").not_null().default_value(std::int64_t{0}),
              string_col("last_error").null(),
              string_col("created_at").not_null(),
              string_col("updated_at").not_null(),
          },
  }));
  return schema.create_index(
      {.name = "idx_settlement_journal_status", .table = "settlement_journal", .columns = {"status"}});
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"settlement_journal"}); }

}  // namespace m20260703_000001

Migration m20260703_000001_settlement_journal() {
  return {"m20260703_000001_settlement_journal", &m20260703_000001::up, &m20260703_000001::down};
}

}  // namespace dorvant::migration
