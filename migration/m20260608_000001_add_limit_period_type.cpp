#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) {
  return schema.execute("ALTER TABLE limits ADD COLUMN period_type TEXT NOT NULL DEFAULT 'Total'");
}

}  // namespace

Migration m20260608_000001_add_limit_period_type() {
  return {"m20260608_000001_add_limit_period_type", &up, &no_change};
}

}  // namespace dorvant::migration
