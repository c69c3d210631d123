#pragma once
// Table `order_items`. Lines of an order.

#include "entity/active_model.hpp"
#include "entity/fueling_order.hpp"
#include "entity/order_item_discounts.hpp"
#include "entity/order_item_taxes.hpp"
#include "entity/order_item_to_contract_product.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::order_items {

#define DORVANT_ORDER_ITEMS_COLUMNS(C) \
  C(id, Text)                          \
  C(order_id, Text)                    \
  C(product_id, Text)                  \
  C(count, Dec)                        \
  C(price, Dec)                        \
  C(discount, Dec)                     \
  C(cost, Dec)                         \
  C(tax, Dec)                          \
  C(created_at, Text)                  \
  C(updated_at, Text)                  \
  C(deleted_at, OptText)               \
  C(version, I64)                      \
  C(base_price, OptText)
DORVANT_ENTITY(order_items, DORVANT_ORDER_ITEMS_COLUMNS, natural_key, Column::id)
#undef DORVANT_ORDER_ITEMS_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { FuelingOrder, OrderItemDiscounts, OrderItemTaxes, OrderItemToContractProduct, Orders, Products };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::FuelingOrder:
      return has_many_from(fueling_order::relation_def(fueling_order::Relation::OrderItems), RelationKind::HasOne);
    case Relation::OrderItemDiscounts:
      return has_many_from(order_item_discounts::relation_def(order_item_discounts::Relation::OrderItems));
    case Relation::OrderItemTaxes:
      return has_many_from(order_item_taxes::relation_def(order_item_taxes::Relation::OrderItems));
    case Relation::OrderItemToContractProduct:
      return has_many_from(
          order_item_to_contract_product::relation_def(order_item_to_contract_product::Relation::OrderItems));
    case Relation::Orders:
      return belongs_to("order_items", "order_id", "orders", "id", ForeignKeyAction::Restrict,
                        ForeignKeyAction::NoAction);
    case Relation::Products:
      return belongs_to("order_items", "product_id", "products", "id", ForeignKeyAction::Restrict,
                        ForeignKeyAction::NoAction);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::FuelingOrder,   Relation::OrderItemDiscounts,
                                          Relation::OrderItemTaxes, Relation::OrderItemToContractProduct,
                                          Relation::Orders,         Relation::Products};

// From an order line to its pour.
constexpr JoinPath fueling_order_path() { return {relation_def(Relation::FuelingOrder), std::nullopt}; }

}  // namespace dorvant::entity::order_items
