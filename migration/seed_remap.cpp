/*
 * Replaces old seed ids with new ones through the mapping table. Pairs are recorded first, then
 * each column that holds such ids is remapped with one UPDATE; the table must already exist for
 * both, which seed_mapping_exists can tell.
 */
#include "migration/seed_remap.hpp"

#include "shared/types/try.hpp"

namespace dorvant::migration {

// The WHERE filter leaves unmapped values alone; without it the subquery would find nothing for
// them and set them to NULL. Names are spliced in unquoted, so they must be plain identifiers.
StepResult remap_seed_column(SchemaManager& schema, std::string_view table, std::string_view column) {
  const std::string t(table);
  const std::string c(column);
  return schema.execute("UPDATE " + t + " SET " + c + " = (SELECT new_id FROM _seed_uuid_migration_v1 WHERE old_id = " +
                        t + "." + c + ") WHERE " + c + " IN (SELECT old_id FROM _seed_uuid_migration_v1)");
}

StepResult remap_seed_column_if_present(SchemaManager& schema, std::string_view table, std::string_view column) {
  auto present = DORVANT_TRY(table_has_column(schema, table, column));
  if (!present) return {};
  return remap_seed_column(schema, table, column);
}

std::expected<bool, std::string> seed_mapping_exists(SchemaManager& schema) {
  auto row = DORVANT_TRY(
      schema.query_one("SELECT 1 FROM sqlite_master WHERE type='table' AND name='_seed_uuid_migration_v1'"));
  return row.has_value();
}

std::expected<std::optional<std::string>, std::string> mapped_seed_id(SchemaManager& schema, std::string_view old_id) {
  const SqlValue values[] = {std::string(old_id)};
  auto row = DORVANT_TRY(schema.query_one("SELECT new_id FROM _seed_uuid_migration_v1 WHERE old_id = ?", values));
  if (!row.has_value()) return std::optional<std::string>{};
  const auto& found = *row;
  // A recorded row whose new id does not read as text gives an empty string, keeping it distinct
  // from no mapping at all.
  return std::optional<std::string>{as_text(found.values.empty() ? nullptr : &found.values[0]).value_or(std::string())};
}

StepResult record_seed_mapping(SchemaManager& schema, std::string_view old_id, std::string_view new_id,
                               std::string_view entity, bool or_ignore) {
  const SqlValue values[] = {std::string(old_id), std::string(new_id), std::string(entity)};
  // With or_ignore, a row that breaks a uniqueness constraint is skipped and still reported as
  // success, since the changed-row count is dropped.
  DORVANT_TRY(schema.execute(std::string(or_ignore ? "INSERT OR IGNORE" : "INSERT") +
                                 " INTO _seed_uuid_migration_v1 (old_id, new_id, entity) "
                                 "VALUES (?, ?, ?)",
                             values));
  return {};
}

}  // namespace dorvant::migration
