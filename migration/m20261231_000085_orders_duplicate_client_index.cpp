#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261231_000085 {

// The orders table had two indexes on client_id alone. The planner reads its client's orders
// through idx_orders_client_id; the other only cost every new order a page written in each of its
// commits.
constexpr const char* kIndex = "idx_orders_client";

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.execute(std::string("DROP INDEX IF EXISTS \"") + kIndex + "\""));
  return {};
}

StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      schema.execute(std::string("CREATE INDEX IF NOT EXISTS \"") + kIndex + "\" ON \"orders\" (\"client_id\")"));
  return {};
}

}  // namespace m20261231_000085

Migration m20261231_000085_orders_duplicate_client_index() {
  return {"m20261231_000085_orders_duplicate_client_index", &m20261231_000085::up, &m20261231_000085::down};
}

}  // namespace dorvant::migration
