#pragma once
// Table `contract_payments`. Payments against fleet contracts; the amount is decimal text.

#include "entity/active_model.hpp"

namespace dorvant::entity::contract_payments {

#define DORVANT_CONTRACT_PAYMENTS_COLUMNS(C) \
  C(id, Text)                                \
  C(contract_id, Text)                       \
  C(payment_type, Text)                      \
  C(summ, Text)                              \
  C(transaction, Text)                       \
  C(data, Text)                              \
  C(created_by, OptText)                     \
  C(d_created, Text)                         \
  C(created_at, Text)                        \
  C(updated_at, Text)                        \
  C(deleted_at, OptText)                     \
  C(version, I64)
DORVANT_ENTITY(contract_payments, DORVANT_CONTRACT_PAYMENTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CONTRACT_PAYMENTS_COLUMNS

}  // namespace dorvant::entity::contract_payments
