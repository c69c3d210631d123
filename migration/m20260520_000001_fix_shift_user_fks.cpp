#include "migration/modules.hpp"
#include "migration/seed_remap.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20260520_000001 {

StepResult up(SchemaManager& schema) {
  auto mapped = DORVANT_TRY(seed_mapping_exists(schema));
  if (!mapped) return {};
  DORVANT_MIGRATION_TRY(remap_seed_column(schema, "shifts", "user_open_id"));
  return remap_seed_column(schema, "shifts", "user_close_id");
}

}  // namespace m20260520_000001

Migration m20260520_000001_fix_shift_user_fks() {
  return {"m20260520_000001_fix_shift_user_fks", &m20260520_000001::up, &no_change};
}

}  // namespace dorvant::migration
