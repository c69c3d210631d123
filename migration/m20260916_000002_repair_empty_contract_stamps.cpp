#include "migration/modules.hpp"
#include <string>

namespace dorvant::migration {

namespace m20260916_000002 {

StepResult repair(SchemaManager& schema, const std::string& table, const std::string& entity_type) {
  DORVANT_MIGRATION_TRY(schema.execute("UPDATE " + table +
                                       " SET created_at = updated_at\n"
                                       "WHERE created_at = '' AND updated_at <> ''"));
  DORVANT_MIGRATION_TRY(schema.execute("UPDATE " + table +
                                       "\nSET created_at = CASE WHEN created_at = ''\n"
                                       "    THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now')\n"
                                       "    ELSE created_at END,\n"
                                       "updated_at = CASE WHEN updated_at = ''\n"
                                       "    THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now')\n"
                                       "    ELSE updated_at END\n"
                                       "WHERE created_at = '' OR updated_at = ''"));
  auto of_row = [&table](const char* column) {
    return "(SELECT t." + std::string(column) + " FROM " + table + " t WHERE t.id = sync_queue.entity_id)";
  };
  return schema.execute(
      "UPDATE sync_queue\n"
      "SET data = json_set(data, '$.created_at', " +
      of_row("created_at") + ", '$.updated_at', " + of_row("updated_at") + ", '$.version', " + of_row("version") +
      "),\n"
      "updated_at = " +
      of_row("updated_at") +
      "\nWHERE synced = 0\n"
      "AND entity_type = '" +
      entity_type +
      "'\n"
      "AND json_valid(data)\n"
      "AND (json_extract(data, '$.created_at') = ''\n"
      "     OR json_extract(data, '$.updated_at') = '')\n"
      "AND EXISTS (SELECT 1 FROM " +
      table + " t WHERE t.id = sync_queue.entity_id)");
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(repair(schema, "contracts", "contracts"));
  return repair(schema, "contract_cars", "contract_cars");
}

}  // namespace m20260916_000002

Migration m20260916_000002_repair_empty_contract_stamps() {
  return {"m20260916_000002_repair_empty_contract_stamps", &m20260916_000002::up, &no_change};
}

}  // namespace dorvant::migration
