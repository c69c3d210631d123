#pragma once
// Table `integration_documents`. Snapshots of the accounting documents built from orders.

#include "entity/active_model.hpp"

namespace dorvant::entity::integration_documents {

#define DORVANT_INTEGRATION_DOCUMENTS_COLUMNS(C) \
  C(document_id, Text)                           \
  C(status, Text)                                \
  C(payload, Text)                               \
  C(checksum, Text)                              \
  C(posted_at, Text)                             \
  C(deleted_at, OptText)                         \
  C(updated_at, Text)
DORVANT_ENTITY(integration_documents, DORVANT_INTEGRATION_DOCUMENTS_COLUMNS, natural_key, Column::document_id)
#undef DORVANT_INTEGRATION_DOCUMENTS_COLUMNS

}  // namespace dorvant::entity::integration_documents
