#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/table_rebuild.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260730_000001 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "nozzles", {integer_col("nozzle_no").null()}); }

StepResult down(SchemaManager& schema) {
  // A backup left by a broken-off run holds the only copy of the rows when
  // `nozzles` is gone: keep it and finish from it.
  auto nozzles_present =
      DORVANT_TRY(schema.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'nozzles'"));
  std::vector<std::string> statements{"PRAGMA foreign_keys = OFF;"};
  if (nozzles_present.has_value()) {
    statements.emplace_back("DROP TABLE IF EXISTS \"_nozzles_nozzle_no_backup\";");
    statements.push_back(backup_table_sql("_nozzles_nozzle_no_backup", "nozzles", nozzle_copy_columns(), false));
    statements.emplace_back("DROP TABLE nozzles;");
  }
  statements.push_back(create_nozzles_sql(NozzleShape::PerDispenser));
  statements.push_back(copy_back_sql("nozzles", nozzle_copy_columns(), "_nozzles_nozzle_no_backup"));
  statements.emplace_back("DROP TABLE \"_nozzles_nozzle_no_backup\";");
  return execute_all(schema, statements);
}

}  // namespace m20260730_000001

Migration m20260730_000001_nozzle_no() {
  return {"m20260730_000001_nozzle_no", &m20260730_000001::up, &m20260730_000001::down};
}

}  // namespace dorvant::migration
