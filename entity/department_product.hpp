#pragma once
// Table `department_product`. Product balances per department.

#include "entity/active_model.hpp"

namespace dorvant::entity::department_product {

#define DORVANT_DEPARTMENT_PRODUCT_COLUMNS(C) \
  C(department_id, Text)                      \
  C(product_id, Text)                         \
  C(company_id, Text)                         \
  C(balance, Dec)                             \
  C(created_at, Text)                         \
  C(updated_at, Text)                         \
  C(deleted_at, OptText)                      \
  C(version, I64)
DORVANT_ENTITY(department_product, DORVANT_DEPARTMENT_PRODUCT_COLUMNS, natural_key, Column::department_id,
               Column::product_id)
#undef DORVANT_DEPARTMENT_PRODUCT_COLUMNS

}  // namespace dorvant::entity::department_product
