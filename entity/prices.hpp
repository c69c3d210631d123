/*
 * Lists the columns of a product's price row once; DORVANT_ENTITY expands the list into the row
 * record, column enumeration, table description and active model.
 */
#pragma once
// Table `prices`. Price history of the products.

#include "entity/active_model.hpp"

namespace dorvant::entity::prices {

#define DORVANT_PRICES_COLUMNS(C) \
  C(id, Text)                     \
  C(product_id, Text)             \
  C(start_time, Time)             \
  C(value, Dec)                   \
  C(price_type, Text)             \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(prices, DORVANT_PRICES_COLUMNS, natural_key, Column::id)
#undef DORVANT_PRICES_COLUMNS

}  // namespace dorvant::entity::prices
