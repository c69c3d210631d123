#include "migration/seed_rows.hpp"

namespace dorvant::migration {

StepResult insert_rows(SchemaManager& schema, std::string_view table, std::initializer_list<std::string_view> columns,
                       const std::vector<std::vector<SqlValue>>& rows) {
  std::vector<SqlValue> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  auto done = schema.execute(insert_sql(table, columns, rows.size()), values);
  if (!done) return std::unexpected(done.error());
  return {};
}

StepResult delete_rows(SchemaManager& schema, std::string_view table, std::string_view column,
                       const std::vector<std::string>& values) {
  const std::vector<SqlValue> bound(values.begin(), values.end());
  auto done = schema.execute(delete_where_in_sql(table, column, values.size()), bound);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::vector<std::string> seed_ids(SeedKind kind, int first, int last) {
  std::vector<std::string> ids;
  for (int number = first; number <= last; ++number) ids.push_back(seed_id(kind, number));
  return ids;
}

}  // namespace dorvant::migration
