#pragma once
// The entity types of synchronisation, in subscription and pull order, each with the table it
// names. The entity type and the table name are two different things: "fueling_orders" is the
// table `fueling_order`, and "department_product" has no row JSON (its rows are keyed by
// department and product).

#include <array>
#include <optional>
#include <string_view>

namespace dorvant::sync {

struct SyncEntityType {
  std::string_view entity_type;
  std::string_view table;
};

inline constexpr std::array<SyncEntityType, 25> SYNC_ENTITY_TYPES = {{
    {"users", "users"},
    {"units", "units"},
    {"marks", "marks"},
    {"cameras", "cameras"},
    {"clients", "clients"},
    {"discounts", "discounts"},
    {"taxes", "taxes"},
    {"dispenser_ports", "dispenser_ports"},
    {"groups", "groups"},
    {"dispensers", "dispensers"},
    {"shifts", "shifts"},
    {"contracts", "contracts"},
    {"contract_cars", "contract_cars"},
    {"products", "products"},
    {"nozzles", "nozzles"},
    {"cards", "cards"},
    {"tanks", "tanks"},
    {"prices", "prices"},
    {"limits", "limits"},
    {"contract_products", "contract_products"},
    {"orders", "orders"},
    {"order_items", "order_items"},
    {"fueling_orders", "fueling_order"},
    {"payments", "payments"},
    {"department_product", "department_product"},
}};

inline constexpr std::string_view kDepartmentProduct = "department_product";

// The entity type of that exact text (byte for byte, no case folding), or none.
constexpr std::optional<SyncEntityType> find_sync_entity_type(std::string_view entity_type) {
  for (const auto& t : SYNC_ENTITY_TYPES)
    if (t.entity_type == entity_type) return t;
  return std::nullopt;
}

// The entity type whose rows live in that table, or none.
constexpr std::optional<SyncEntityType> entity_type_of_table(std::string_view table) {
  for (const auto& t : SYNC_ENTITY_TYPES)
    if (t.table == table) return t;
  return std::nullopt;
}

}  // namespace dorvant::sync
