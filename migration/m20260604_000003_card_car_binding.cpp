#include "migration/modules.hpp"
#include <string>

namespace dorvant::migration {

namespace m20260604_000003 {

// A failing check counts as absent: the guarded step then runs and reports
// the database's own error if the thing is there after all.
bool column_exists(SchemaManager& schema, std::string_view table, std::string_view column) {
  const SqlValue values[] = {std::string(table), std::string(column)};
  auto row = schema.query_one("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", values);
  if (!row || !row->has_value() || (*row)->values.empty()) return false;
  return as_int64(&(*row)->values[0]).value_or(0) > 0;
}

bool index_exists(SchemaManager& schema, std::string_view name) {
  const SqlValue values[] = {std::string(name)};
  auto row = schema.query_one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", values);
  if (!row || !row->has_value() || (*row)->values.empty()) return false;
  return as_int64(&(*row)->values[0]).value_or(0) > 0;
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute("PRAGMA foreign_keys = OFF"));
  if (!column_exists(schema, "cards", "contract_car_id")) {
    DORVANT_MIGRATION_TRY(add_columns(schema, "cards", {string_col("contract_car_id").null()}));
  }
  if (!index_exists(schema, "idx_cards_contract_car_id")) {
    DORVANT_MIGRATION_TRY(
        schema.create_index({.name = "idx_cards_contract_car_id", .table = "cards", .columns = {"contract_car_id"}}));
  }
  if (!column_exists(schema, "limits", "contract_car_id")) {
    DORVANT_MIGRATION_TRY(schema.execute("ALTER TABLE limits ADD COLUMN contract_car_id TEXT"));
  }
  if (!index_exists(schema, "idx_limits_contract_car_id")) {
    DORVANT_MIGRATION_TRY(schema.execute("CREATE INDEX idx_limits_contract_car_id ON limits (contract_car_id)"));
  }
  return {};
}

}  // namespace m20260604_000003

Migration m20260604_000003_card_car_binding() {
  return {"m20260604_000003_card_car_binding", &m20260604_000003::up, &no_change};
}

}  // namespace dorvant::migration
