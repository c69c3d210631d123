#include "migration/modules.hpp"

namespace dorvant::migration {

namespace m20260130_000001 {

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_payments_order_id", .table = "payments", .columns = {"order_id"}, .if_not_exists = true}));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_prices_product_id", .table = "prices", .columns = {"product_id"}, .if_not_exists = true}));
  DORVANT_MIGRATION_TRY(schema.create_index(
      {.name = "idx_prices_start_time", .table = "prices", .columns = {"start_time"}, .if_not_exists = true}));
  return schema.create_index({.name = "idx_orders_type_d_move",
                              .table = "orders",
                              .columns = {"order_type", "d_move"},
                              .if_not_exists = true});
}

StepResult down(SchemaManager& schema) {
  for (const char* name :
       {"idx_orders_type_d_move", "idx_prices_start_time", "idx_prices_product_id", "idx_payments_order_id"}) {
    DORVANT_MIGRATION_TRY(schema.drop_index({.name = name}));
  }
  return {};
}

}  // namespace m20260130_000001

Migration m20260130_000001_add_missing_performance_indexes() {
  return {"m20260130_000001_add_missing_performance_indexes", &m20260130_000001::up, &m20260130_000001::down};
}

}  // namespace dorvant::migration
