#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260121_093646 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "products", {text_col("image_paths").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "products", {"image_paths"}); }

}  // namespace m20260121_093646

Migration m20260121_093646_add_proguct_image() {
  return {"m20260121_093646_add_proguct_image", &m20260121_093646::up, &m20260121_093646::down};
}

}  // namespace dorvant::migration
