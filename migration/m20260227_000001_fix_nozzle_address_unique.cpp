#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/table_rebuild.hpp"

namespace dorvant::migration {

namespace m20260227_000001 {

constexpr std::string_view kForeignKeysOff = "PRAGMA foreign_keys = OFF;";

StepResult up(SchemaManager& schema) {
  std::vector<std::string> statements{std::string(kForeignKeysOff)};
  auto rebuild = rebuild_statements("nozzles", "_nozzles_backup", nozzle_copy_columns(),
                                    create_nozzles_sql(NozzleShape::PerDispenser));
  statements.insert(statements.end(), rebuild.begin(), rebuild.end());
  statements.emplace_back(kForeignKeysOff);
  return execute_all(schema, statements);
}

StepResult down(SchemaManager& schema) {
  // Live rows sharing an address keep the first stored; the others are
  // soft-deleted. Rows that then still share an address (a deleted one
  // among them) stop the copy-back, and the transaction keeps every row.
  std::vector<std::string> statements{std::string(kForeignKeysOff),
                                      "UPDATE nozzles SET deleted_at = datetime('now')\n"
                                      "WHERE rowid NOT IN (\n"
                                      "    SELECT MIN(rowid) FROM nozzles\n"
                                      "    WHERE deleted_at IS NULL\n"
                                      "    GROUP BY address\n"
                                      ") AND deleted_at IS NULL;"};
  auto rebuild =
      rebuild_statements("nozzles", "_nozzles_backup", nozzle_copy_columns(), create_nozzles_sql(NozzleShape::Global));
  statements.insert(statements.end(), rebuild.begin(), rebuild.end());
  statements.emplace_back(kForeignKeysOff);
  return execute_all(schema, statements);
}

}  // namespace m20260227_000001

Migration m20260227_000001_fix_nozzle_address_unique() {
  return {"m20260227_000001_fix_nozzle_address_unique", &m20260227_000001::up, &m20260227_000001::down};
}

}  // namespace dorvant::migration
