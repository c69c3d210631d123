#pragma once
// Table `order_item_discounts`. Discounts applied to an order line.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::order_item_discounts {

#define DORVANT_ORDER_ITEM_DISCOUNTS_COLUMNS(C) \
  C(id, Text)                                   \
  C(order_item_id, Text)                        \
  C(name, Text)                                 \
  C(value, Dec)                                 \
  C(unit_type, OptText)                         \
  C(rate, OptDec)                               \
  C(bound, OptDec)                              \
  C(bound_type, OptText)                        \
  C(only_above_bound, Bool)                     \
  C(applied_count, OptDec)
DORVANT_ENTITY(order_item_discounts, DORVANT_ORDER_ITEM_DISCOUNTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_ORDER_ITEM_DISCOUNTS_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { OrderItems };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::OrderItems:
      return belongs_to("order_item_discounts", "order_item_id", "order_items", "id", ForeignKeyAction::Cascade,
                        ForeignKeyAction::NoAction);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::OrderItems};

}  // namespace dorvant::entity::order_item_discounts
