#pragma once
// Table `contract_products`. Product quotas of fleet contracts.

#include "entity/active_model.hpp"
#include "entity/order_item_to_contract_product.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::contract_products {

#define DORVANT_CONTRACT_PRODUCTS_COLUMNS(C) \
  C(id, Text)                                \
  C(contract_id, Text)                       \
  C(product_id, Text)                        \
  C(article, I32)                            \
  C(count, Dec)                              \
  C(reserved, Dec)                           \
  C(limit_type, Text)                        \
  C(discount_id, OptText)                    \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(contract_products, DORVANT_CONTRACT_PRODUCTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CONTRACT_PRODUCTS_COLUMNS

// From a quota line to the order lines that draw on it, through the link table.
constexpr JoinPath order_items_path() {
  using namespace order_item_to_contract_product;
  return {relation_def(Relation::OrderItems), relation_def(Relation::ContractProducts).reverse()};
}

}  // namespace dorvant::entity::contract_products
