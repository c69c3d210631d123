#pragma once
// Table `discount_to_product`. Links discounts to products.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::discount_to_product {

#define DORVANT_DISCOUNT_TO_PRODUCT_COLUMNS(C) \
  C(discount_id, Text)                         \
  C(product_id, Text)
DORVANT_ENTITY(discount_to_product, DORVANT_DISCOUNT_TO_PRODUCT_COLUMNS, natural_key, Column::discount_id,
               Column::product_id)
#undef DORVANT_DISCOUNT_TO_PRODUCT_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Discounts, Products };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Discounts:
      return belongs_to("discount_to_product", "discount_id", "discounts", "id", ForeignKeyAction::Cascade,
                        ForeignKeyAction::Cascade);
    case Relation::Products:
      return belongs_to("discount_to_product", "product_id", "products", "id", ForeignKeyAction::Cascade,
                        ForeignKeyAction::Cascade);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Discounts, Relation::Products};

// From a link row to its discount.
constexpr JoinPath discounts_path() { return {relation_def(Relation::Discounts), std::nullopt}; }

}  // namespace dorvant::entity::discount_to_product
