#include "migration/modules.hpp"
#include <set>
#include <string>
#include <vector>

#include "migration/index_columns.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260831_000001 {

std::expected<std::set<std::string>, std::string> column_names(SchemaManager& schema, const std::string& table) {
  const SqlValue values[] = {table};
  auto rows = DORVANT_TRY(schema.query("SELECT name FROM pragma_table_info(?)", values));
  std::set<std::string> names;
  for (const auto& row : rows) {
    if (auto name = as_text(row.find("name"))) names.insert(std::move(*name));
  }
  return names;
}

// Every index, on any table, whose column list names a column its table
// lacks: SQLite refuses to drop a column while such an index exists.
std::expected<std::vector<std::string>, std::string> indexes_with_missing_columns(SchemaManager& schema) {
  auto rows = DORVANT_TRY(
      schema.query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
  std::vector<std::string> removal;
  for (const auto& row : rows) {
    auto name = as_text(row.find("name"));
    auto table = as_text(row.find("tbl_name"));
    auto sql = as_text(row.find("sql"));
    if (!name || !table || !sql) {
      return std::unexpected(std::string("sqlite_master holds an index row that is not text"));
    }
    auto columns = DORVANT_TRY(column_names(schema, *table));
    const auto named = index_columns(*sql);
    for (const auto& column : named) {
      if (!columns.contains(column)) {
        removal.push_back(*name);
        break;
      }
    }
  }
  return removal;
}

constexpr const char* kDecimalColumns[] = {"money_dec", "volume_dec", "price_dec"};

StepResult up(SchemaManager& schema) {
  auto removal = DORVANT_TRY(indexes_with_missing_columns(schema));
  for (const auto& name : removal) {
    DORVANT_MIGRATION_TRY(schema.execute("DROP INDEX IF EXISTS " + quote_ident(name) + ";"));
  }
  for (const char* column : kDecimalColumns) {
    DORVANT_MIGRATION_TRY(schema.execute(std::string("ALTER TABLE dispensers DROP COLUMN ") + column + ";"));
  }
  return {};
}

StepResult down(SchemaManager& schema) {
  for (const char* column : kDecimalColumns) {
    DORVANT_MIGRATION_TRY(
        schema.execute(std::string("ALTER TABLE dispensers ADD COLUMN ") + column + " integer NULL;"));
  }
  return {};
}

}  // namespace m20260831_000001

Migration m20260831_000001_drop_dispenser_decimals() {
  return {"m20260831_000001_drop_dispenser_decimals", &m20260831_000001::up, &m20260831_000001::down};
}

}  // namespace dorvant::migration
