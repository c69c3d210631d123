#pragma once
// Table `tax_to_product`. Links taxes to products.

#include "entity/active_model.hpp"
#include "entity/relation.hpp"

namespace dorvant::entity::tax_to_product {

#define DORVANT_TAX_TO_PRODUCT_COLUMNS(C) \
  C(tax_id, Text)                         \
  C(product_id, Text)
DORVANT_ENTITY(tax_to_product, DORVANT_TAX_TO_PRODUCT_COLUMNS, natural_key, Column::tax_id, Column::product_id)
#undef DORVANT_TAX_TO_PRODUCT_COLUMNS

// Relations, one per related table in alphabetical order.
enum class Relation { Products, Taxes };

constexpr RelationDef relation_def(Relation r) {
  switch (r) {
    case Relation::Products:
      return belongs_to("tax_to_product", "product_id", "products", "id", ForeignKeyAction::SetNull,
                        ForeignKeyAction::Cascade);
    case Relation::Taxes:
      return belongs_to("tax_to_product", "tax_id", "taxes", "id", ForeignKeyAction::SetNull,
                        ForeignKeyAction::Cascade);
  }
  return {};
}

inline constexpr std::array all_relations{Relation::Products, Relation::Taxes};

// From a link row to its tax.
constexpr JoinPath taxes_path() { return {relation_def(Relation::Taxes), std::nullopt}; }

}  // namespace dorvant::entity::tax_to_product
