#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260608_000001 {

StepResult up(SchemaManager& schema) {
  return schema.execute("ALTER TABLE limits ADD COLUMN period_type TEXT NOT NULL DEFAULT 'Total'");
}

}  // namespace m20260608_000001

Migration m20260608_000001_add_limit_period_type() {
  return {"m20260608_000001_add_limit_period_type", &m20260608_000001::up, &no_change};
}

}  // namespace dorvant::migration
