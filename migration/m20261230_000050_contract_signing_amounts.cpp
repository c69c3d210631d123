#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20261230_000050 {

// What each contract signed on this till needed then: its required amount and the part of it its
// quotas made up, beside the price (what was paid) the contract row keeps. Kept on this till only
// (no change record, no central-server row).
StepResult up(SchemaManager& schema) {
  return schema.execute(
      "CREATE TABLE IF NOT EXISTS \"contract_signing_amounts\" (\"contract_id\" TEXT NOT NULL PRIMARY KEY, "
      "\"required_amount\" TEXT NOT NULL, \"products_amount\" TEXT NOT NULL, \"created_at\" TEXT NOT NULL)");
}

StepResult down(SchemaManager& schema) { return schema.execute("DROP TABLE IF EXISTS \"contract_signing_amounts\""); }

}  // namespace m20261230_000050

Migration m20261230_000050_contract_signing_amounts() {
  return {"m20261230_000050_contract_signing_amounts", &m20261230_000050::up, &m20261230_000050::down};
}

}  // namespace dorvant::migration
