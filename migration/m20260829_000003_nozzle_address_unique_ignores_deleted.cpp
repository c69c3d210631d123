#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/table_rebuild.hpp"

namespace dorvant::migration {

namespace m20260829_000003 {

StepResult up(SchemaManager& schema) {
  std::vector<std::string> statements{"PRAGMA foreign_keys = OFF;"};
  auto rebuild =
      rebuild_statements("nozzles", "_nozzles_backup", nozzle_final_columns(), create_nozzles_sql(NozzleShape::Final));
  statements.insert(statements.end(), rebuild.begin(), rebuild.end());
  statements.emplace_back(
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_nozzles_dispenser_address_alive\n"
      "ON nozzles (dispenser_id, address)\n"
      "WHERE deleted_at IS NULL;");
  statements.emplace_back("PRAGMA foreign_keys = OFF;");
  return execute_all(schema, statements);
}

}  // namespace m20260829_000003

Migration m20260829_000003_nozzle_address_unique_ignores_deleted() {
  return {"m20260829_000003_nozzle_address_unique_ignores_deleted", &m20260829_000003::up, &no_change};
}

}  // namespace dorvant::migration
