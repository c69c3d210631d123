#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261229_000001 {

// Each nozzle's record of the totaliser readings the till took (time, source, the fuelling order
// armed at it), in series: a reading below what its series reached (a pump replaced, a counter
// reset) begins the next one. Kept on this till only (no change record, no central-server row).
// The armings and first readings kept so far become the record's first series, in the order
// they were written; their own tables stay as they are.
StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(
      "CREATE TABLE IF NOT EXISTS \"nozzle_totaliser_readings\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
      "\"nozzle_id\" TEXT NOT NULL, \"series\" INTEGER NOT NULL, \"volume_total\" INTEGER NOT NULL, \"source\" TEXT "
      "NOT NULL, \"fueling_order_id\" TEXT NULL, \"taken_at\" TEXT NOT NULL)"));
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE INDEX IF NOT EXISTS \"nozzle_totaliser_readings_nozzle\" ON "
                     "\"nozzle_totaliser_readings\" (\"nozzle_id\", \"series\", \"id\")"));
  DORVANT_MIGRATION_TRY(
      schema.execute("CREATE UNIQUE INDEX IF NOT EXISTS \"nozzle_totaliser_readings_order\" ON "
                     "\"nozzle_totaliser_readings\" (\"fueling_order_id\") WHERE \"fueling_order_id\" IS NOT NULL"));
  DORVANT_MIGRATION_TRY(schema.execute(
      "INSERT INTO \"nozzle_totaliser_readings\" (\"nozzle_id\", \"series\", \"volume_total\", \"source\", "
      "\"fueling_order_id\", \"taken_at\") SELECT \"nozzle_id\", 0, \"volume_total\", 'first', NULL, \"created_at\" "
      "FROM \"nozzle_first_reading\" ORDER BY \"rowid\""));
  return schema.execute(
      "INSERT OR IGNORE INTO \"nozzle_totaliser_readings\" (\"nozzle_id\", \"series\", \"volume_total\", \"source\", "
      "\"fueling_order_id\", \"taken_at\") SELECT \"nozzle_id\", 0, \"volume_total\", 'arming', \"fueling_order_id\", "
      "\"created_at\" FROM \"fueling_order_arming\" ORDER BY \"rowid\"");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"nozzle_totaliser_readings\""); }

}  // namespace m20261229_000001

Migration m20261229_000001_nozzle_totaliser_readings() {
  return {"m20261229_000001_nozzle_totaliser_readings", &m20261229_000001::up, &m20261229_000001::down};
}

}  // namespace dorvant::migration
