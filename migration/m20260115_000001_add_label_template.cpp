#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "device_config", {text_col("label_template").null()});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "device_config", {"label_template"}); }

}  // namespace

Migration m20260115_000001_add_label_template() { return {"m20260115_000001_add_label_template", &up, &down}; }

}  // namespace dorvant::migration
