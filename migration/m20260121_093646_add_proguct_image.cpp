#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) { return add_columns(schema, "products", {text_col("image_paths").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "products", {"image_paths"}); }

}  // namespace

Migration m20260121_093646_add_proguct_image() { return {"m20260121_093646_add_proguct_image", &up, &down}; }

}  // namespace dorvant::migration
