#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260917_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "dispensers", {text_col("max_single_volume").null()});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "dispensers", {"max_single_volume"}); }

}  // namespace m20260917_000001

Migration m20260917_000001_dispenser_max_single_volume() {
  return {"m20260917_000001_dispenser_max_single_volume", &m20260917_000001::up, &m20260917_000001::down};
}

}  // namespace dorvant::migration
