#pragma once
// Table `order_item_to_contract_product`. Links order lines to the contract-product quotas they draw on.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::order_item_to_contract_product {

#define DORVANT_ORDER_ITEM_TO_CONTRACT_PRODUCT_COLUMNS(C) \
  C(order_item_id, Text)                                  \
  C(contract_product_id, Text)
DORVANT_ENTITY(order_item_to_contract_product, DORVANT_ORDER_ITEM_TO_CONTRACT_PRODUCT_COLUMNS, natural_key,
               Column::order_item_id, Column::contract_product_id)
#undef DORVANT_ORDER_ITEM_TO_CONTRACT_PRODUCT_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { ContractProducts, OrderItems };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::ContractProducts:
      return belongs_to("order_item_to_contract_product", "contract_product_id", "contract_products", "id",
                        ForeignKeyAction::SetNull, ForeignKeyAction::Cascade);
    case Relation::OrderItems:
      return belongs_to("order_item_to_contract_product", "order_item_id", "order_items", "id",
                        ForeignKeyAction::SetNull, ForeignKeyAction::Cascade);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::ContractProducts, Relation::OrderItems};

}  // namespace dorvant::entity::order_item_to_contract_product
