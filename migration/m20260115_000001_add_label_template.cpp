#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260115_000001 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "device_config", {text_col("label_template").null()});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "device_config", {"label_template"}); }

}  // namespace m20260115_000001

Migration m20260115_000001_add_label_template() {
  return {"m20260115_000001_add_label_template", &m20260115_000001::up, &m20260115_000001::down};
}

}  // namespace dorvant::migration
