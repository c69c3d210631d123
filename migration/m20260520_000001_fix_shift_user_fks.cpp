#include "migration/modules.hpp"
#include "migration/seed_remap.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) {
  auto mapped = seed_mapping_exists(schema);
  if (!mapped) return std::unexpected(mapped.error());
  if (!*mapped) return {};
  DORVANT_MIGRATION_TRY(remap_seed_column(schema, "shifts", "user_open_id"));
  return remap_seed_column(schema, "shifts", "user_close_id");
}

}  // namespace

Migration m20260520_000001_fix_shift_user_fks() { return {"m20260520_000001_fix_shift_user_fks", &up, &no_change}; }

}  // namespace dorvant::migration
