#pragma once
// Table `contracts`. Fleet contracts; their money columns hold decimal text.

#include "entity/active_model.hpp"

namespace dorvant::entity::contracts {

#define DORVANT_CONTRACTS_COLUMNS(C) \
  C(id, Text)                        \
  C(client_id, Text)                 \
  C(name, Text)                      \
  C(contract_name, Text)             \
  C(d_begin, Time)                   \
  C(d_end, Time)                     \
  C(device_id, Text)                 \
  C(limit_amount, OptText)           \
  C(limit_reserved, Text)            \
  C(limit_spent, Text)               \
  C(contract_price, OptText)         \
  C(status, Text)                    \
  C(signed_at, OptText)              \
  C(signed_by, OptText)              \
  C(created_at, Text)                \
  C(updated_at, Text)                \
  C(deleted_at, OptText)             \
  C(version, I64)
DORVANT_ENTITY(contracts, DORVANT_CONTRACTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CONTRACTS_COLUMNS

}  // namespace dorvant::entity::contracts
