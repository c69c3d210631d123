#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261230_000031 {

// Server items a pull could not store: the pull's position moves past them, so they wait here
// to be stored once they can be, across restarts. A table of this till's own: no entity.
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"sync_pull_retries\" ( \"entity_type\" varchar(50) NOT NULL, \"entity_id\" "
      "varchar NOT NULL, \"data\" text NOT NULL, \"version\" bigint NOT NULL DEFAULT 0, \"updated_at\" varchar NOT "
      "NULL, \"deleted_at\" varchar, \"origin_device_id\" varchar, PRIMARY KEY (\"entity_type\", \"entity_id\") )");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"sync_pull_retries\""); }

}  // namespace m20261230_000031

Migration m20261230_000031_sync_pull_retries() {
  return {"m20261230_000031_sync_pull_retries", &m20261230_000031::up, &m20261230_000031::down};
}

}  // namespace dorvant::migration
