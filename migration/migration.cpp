/*
 * Turns a list of tables or columns into one schema manager call per item and returns at the first
 * failure; items already done stay done until the caller's transaction rolls back.
 */
#include "migration/migration.hpp"

namespace dorvant::migration {

StepResult drop_tables(SchemaManager& schema, std::initializer_list<std::string_view> tables) {
  for (auto table : tables) {
    DORVANT_MIGRATION_TRY(schema.drop_table({.name = std::string(table)}));
  }
  return {};
}

StepResult add_columns(SchemaManager& schema, std::string_view table, std::vector<ColumnDef> columns) {
  for (auto& column : columns) {
    // The vector is this function's own copy, so each definition can be moved out.
    DORVANT_MIGRATION_TRY(schema.alter_table({.table = std::string(table), .change = AddColumn{std::move(column)}}));
  }
  return {};
}

StepResult drop_columns(SchemaManager& schema, std::string_view table,
                        std::initializer_list<std::string_view> columns) {
  for (auto column : columns) {
    DORVANT_MIGRATION_TRY(schema.alter_table({.table = std::string(table), .change = DropColumn{std::string(column)}}));
  }
  return {};
}

}  // namespace dorvant::migration
