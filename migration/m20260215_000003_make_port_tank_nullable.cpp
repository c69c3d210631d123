#include "migration/modules.hpp"
#include <string>
#include <vector>

#include "migration/table_rebuild.hpp"

namespace dorvant::migration {

namespace m20260215_000003 {

constexpr std::string_view kForeignKeysOff = "PRAGMA foreign_keys = OFF;";

std::vector<std::string> dispenser_rebuild(bool port_required) {
  return rebuild_statements("dispensers", "_dispensers_backup", dispenser_copy_columns(),
                            create_dispensers_sql(port_required));
}

std::vector<std::string> nozzle_rebuild(NozzleShape shape) {
  return rebuild_statements("nozzles", "_nozzles_backup", nozzle_copy_columns(), create_nozzles_sql(shape));
}

StepResult up(SchemaManager& schema) {
  std::vector<std::string> statements{std::string(kForeignKeysOff)};
  auto dispensers = dispenser_rebuild(false);
  dispensers.insert(dispensers.begin() + 2, "DROP TABLE IF EXISTS dispensers_new;");
  auto nozzles = nozzle_rebuild(NozzleShape::Global);
  nozzles.insert(nozzles.begin() + 2, "DROP TABLE IF EXISTS nozzles_new;");
  statements.insert(statements.end(), dispensers.begin(), dispensers.end());
  statements.insert(statements.end(), nozzles.begin(), nozzles.end());
  statements.emplace_back(kForeignKeysOff);
  return execute_all(schema, statements);
}

StepResult down(SchemaManager& schema) {
  std::vector<std::string> statements{std::string(kForeignKeysOff), "DELETE FROM nozzles WHERE tank_id IS NULL;"};
  auto nozzles = nozzle_rebuild(NozzleShape::GlobalTankRequired);
  statements.insert(statements.end(), nozzles.begin(), nozzles.end());
  statements.emplace_back("DELETE FROM dispensers WHERE port_id IS NULL;");
  auto dispensers = dispenser_rebuild(true);
  statements.insert(statements.end(), dispensers.begin(), dispensers.end());
  statements.emplace_back(kForeignKeysOff);
  return execute_all(schema, statements);
}

}  // namespace m20260215_000003

Migration m20260215_000003_make_port_tank_nullable() {
  return {"m20260215_000003_make_port_tank_nullable", &m20260215_000003::up, &m20260215_000003::down};
}

}  // namespace dorvant::migration
