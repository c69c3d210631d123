#include "migration/modules.hpp"

namespace dorvant::migration {

namespace {

StepResult up(SchemaManager& schema) { return add_columns(schema, "orders", {text_col("comment").null()}); }

StepResult down(SchemaManager& schema) { return drop_columns(schema, "orders", {"comment"}); }

}  // namespace

Migration m20260402_000001_add_order_comment() { return {"m20260402_000001_add_order_comment", &up, &down}; }

}  // namespace dorvant::migration
