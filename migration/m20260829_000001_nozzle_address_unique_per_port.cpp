#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) { return schema.execute("DROP INDEX IF EXISTS idx_nozzles_address_unique;"); }

}  // namespace

Migration m20260829_000001_nozzle_address_unique_per_port() {
  return {"m20260829_000001_nozzle_address_unique_per_port", &up, &no_change};
}

}  // namespace dorvant::migration
