#pragma once
// Table `clients`. The station's customers.

#include "entity/active_model.hpp"

namespace dorvant::entity::clients {

#define DORVANT_CLIENTS_COLUMNS(C) \
  C(id, Text)                      \
  C(client_type, Text)             \
  C(name, Text)                    \
  C(name_short, Text)              \
  C(document_code, OptText)        \
  C(address, OptText)              \
  C(tax_code, OptText)             \
  C(bank, OptText)                 \
  C(contact, OptText)              \
  C(login, UniqueText)             \
  C(password, Text)                \
  DORVANT_SYNC_STAMPS(C)
DORVANT_ENTITY(clients, DORVANT_CLIENTS_COLUMNS, natural_key, Column::id)
#undef DORVANT_CLIENTS_COLUMNS

}  // namespace dorvant::entity::clients
