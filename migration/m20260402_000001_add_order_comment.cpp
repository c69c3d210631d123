#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260402_000001 {

StepResult up(SchemaManager& schema) { return add_columns(schema, "orders", {text_col("comment").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "orders", {"comment"}); }

}  // namespace m20260402_000001

Migration m20260402_000001_add_order_comment() {
  return {"m20260402_000001_add_order_comment", &m20260402_000001::up, &m20260402_000001::down};
}

}  // namespace dorvant::migration
