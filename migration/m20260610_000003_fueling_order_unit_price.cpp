#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260610_000003 {

StepResult up(SchemaManager& schema) {
  return add_columns(schema, "fueling_order", {string_col("unit_price").not_null().default_value("0")});
}

StepResult down(SchemaManager& schema) { return drop_columns(schema, "fueling_order", {"unit_price"}); }

}  // namespace m20260610_000003

Migration m20260610_000003_fueling_order_unit_price() {
  return {"m20260610_000003_fueling_order_unit_price", &m20260610_000003::up, &m20260610_000003::down};
}

}  // namespace dorvant::migration
