/*
 * Inserts and deletes seeded rows in bulk, with one bound statement per call.
 */
#include "migration/seed_rows.hpp"

#include "shared/types/try.hpp"

namespace dorvant::migration {

// Rows are flattened in order to match the placeholder groups, so each row needs exactly one value
// per column, in column order.
StepResult insert_rows(SchemaManager& schema, std::string_view table, std::initializer_list<std::string_view> columns,
                       const std::vector<std::vector<SqlValue>>& rows) {
  std::vector<SqlValue> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  DORVANT_TRY(schema.execute(insert_sql(table, columns, rows.size()), values));
  return {};
}

// An empty list deletes nothing.
StepResult delete_rows(SchemaManager& schema, std::string_view table, std::string_view column,
                       const std::vector<std::string>& values) {
  const std::vector<SqlValue> bound(values.begin(), values.end());
  DORVANT_TRY(schema.execute(delete_where_in_sql(table, column, values.size()), bound));
  return {};
}

// Both ends are included: 1 to 3 gives three ids, and a last below first gives none.
std::vector<std::string> seed_ids(SeedKind kind, int first, int last) {
  std::vector<std::string> ids;
  for (int number = first; number <= last; ++number) ids.push_back(seed_id(kind, number));
  return ids;
}

}  // namespace dorvant::migration
