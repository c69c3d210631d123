#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000005 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_table({
      .name = "contract_payments",
      .columns =
          {
              id_col(),
              string_col("contract_id").not_null(),
              string_col("payment_type").not_null(),
              string_col("summ").not_null().default_value("0"),
              string_col("transaction").not_null().default_value(std::string()),
              string_col("data").not_null().default_value(std::string()),
              string_col("created_by").null(),
              string_col("d_created").not_null(),
              string_col("created_at").not_null(),
              string_col("updated_at").not_null(),
              string_col("deleted_at").null(),
              big_integer_col("version").not_null().default_value(std::int64_t{1}),
          },
  }));
  return schema.create_index(
      {.name = "idx_contract_payments_contract_id", .table = "contract_payments", .columns = {"contract_id"}});
}

StepResult down(SchemaManager& schema) { return drop_tables(schema, {"contract_payments"}); }

}  // namespace m20260610_000005

Migration m20260610_000005_contract_payments() {
  return {"m20260610_000005_contract_payments", &m20260610_000005::up, &m20260610_000005::down};
}

}  // namespace dorvant::migration
