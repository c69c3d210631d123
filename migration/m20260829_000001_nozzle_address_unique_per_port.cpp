#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260829_000001 {

StepResult up(SchemaManager& schema) { return schema.execute("DROP INDEX IF EXISTS idx_nozzles_address_unique;"); }

}  // namespace m20260829_000001

Migration m20260829_000001_nozzle_address_unique_per_port() {
  return {"m20260829_000001_nozzle_address_unique_per_port", &m20260829_000001::up, &no_change};
}

}  // namespace dorvant::migration
