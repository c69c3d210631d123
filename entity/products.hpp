/*
 * Declares the product row through one column list, so the record, the enumeration and the table
 * description cannot drift apart.
 */
#pragma once
// Table `products`. The catalogue's products.

#include "entity/active_model.hpp"

namespace dorvant::entity::products {

// List order sets each Column value and its index in column_infos: id is 0, the stamps take 9 to
// 13, merged_into_id is 15.
#define DORVANT_PRODUCTS_COLUMNS(C) \
  C(id, Text)                       \
  C(name, Text)                     \
  C(short_name, Text)               \
  C(product_type, Text)             \
  C(unit_id, Text)                  \
  C(bar_code, UniqueText)           \
  C(article, UniqueText)            \
  C(balance, Dec)                   \
  C(group_id, Text)                 \
  DORVANT_SYNC_STAMPS(C)            \
  C(image_paths, OptLongText)       \
  C(merged_into_id, OptText)
DORVANT_ENTITY(products, DORVANT_PRODUCTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_PRODUCTS_COLUMNS

}  // namespace dorvant::entity::products
