#include "migration/modules.hpp"
#include <vector>

namespace dorvant::migration {

namespace m20250908_000001 {

// Two of them name columns their tables lack; SQLite then indexes the text.
std::vector<IndexStatement> indexes() {
  auto index = [](const char* name, const char* table, std::vector<std::string> columns) {
    return IndexStatement{name, table, std::move(columns), false, true};
  };
  return {
      index("idx_orders_d_created", "orders", {"d_created"}),
      index("idx_orders_type_date", "orders", {"order_type", "d_created"}),
      index("idx_orders_d_move", "orders", {"d_move"}),
      index("idx_orders_client_id", "orders", {"client_id"}),
      index("idx_order_items_order_id", "order_items", {"order_id"}),
      index("idx_order_items_product_id", "order_items", {"product_id"}),
      index("idx_fueling_orders_d_created", "fueling_order", {"d_created"}),
      index("idx_fueling_orders_nozzle_date", "fueling_order", {"nozzle_id", "d_created"}),
      index("idx_fueling_orders_d_move", "fueling_order", {"d_move"}),
      index("idx_fueling_orders_order_item_id", "fueling_order", {"order_item_id"}),
      index("idx_shifts_d_open", "shifts", {"d_open"}),
      index("idx_shifts_d_close", "shifts", {"d_close"}),
      index("idx_shifts_user_open_id", "shifts", {"user_open_id"}),
      index("idx_products_name", "products", {"name"}),
      index("idx_products_category", "products", {"category"}),
      index("idx_nozzles_dispenser_id", "nozzles", {"dispenser_id"}),
      index("idx_nozzles_tank_id", "nozzles", {"tank_id"}),
      index("idx_nozzles_address", "nozzles", {"address"}),
      index("idx_dispensers_name", "dispensers", {"name"}),
      index("idx_clients_company", "clients", {"company"}),
      index("idx_tanks_name", "tanks", {"name"}),
  };
}

StepResult up(SchemaManager& schema) {
  for (const auto& index : indexes()) DORVANT_MIGRATION_TRY(schema.create_index(index));
  return {};
}

StepResult down(SchemaManager& schema) {
  const auto all = indexes();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    DORVANT_MIGRATION_TRY(schema.drop_index({.name = it->name}));
  }
  return {};
}

}  // namespace m20250908_000001

Migration m20250908_000001_add_performance_indexes() {
  return {"m20250908_000001_add_performance_indexes", &m20250908_000001::up, &m20250908_000001::down};
}

}  // namespace dorvant::migration
