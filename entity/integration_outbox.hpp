#pragma once
// Table `integration_outbox`. Queue of events for the accounting system; the key is assigned by the database.

#include "entity/active_model.hpp"

namespace dorvant::entity::integration_outbox {

#define DORVANT_INTEGRATION_OUTBOX_COLUMNS(C) \
  C(id, I32)                                  \
  C(document_id, Text)                        \
  C(event, Text)                              \
  C(status, Text)                             \
  C(attempts, I32)                            \
  C(next_attempt_at, Text)                    \
  C(last_error, OptText)                      \
  C(response_status, OptI32)                  \
  C(created_at, Text)                         \
  C(sent_at, OptText)                         \
  C(response_body, OptText)                   \
  C(event_id, OptText)                        \
  C(payload, OptText)
DORVANT_ENTITY(integration_outbox, DORVANT_INTEGRATION_OUTBOX_COLUMNS, auto_increment, Column::id)
#undef DORVANT_INTEGRATION_OUTBOX_COLUMNS

}  // namespace dorvant::entity::integration_outbox
