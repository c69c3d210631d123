#pragma once
// Table `integration_settings`. The one settings row of the accounting integration (key 1). The
// user information of `base_url` ("user:secret" of "https://user:secret@host") is kept apart from
// it, sealed, in `base_url_credentials`.

#include "entity/active_model.hpp"

namespace dorvant::entity::integration_settings {

#define DORVANT_INTEGRATION_SETTINGS_COLUMNS(C) \
  C(id, I32)                                    \
  C(enabled, Bool)                              \
  C(base_url, Text)                             \
  C(username, Text)                             \
  C(password_enc, Text)                         \
  C(access_token_enc, OptText)                  \
  C(token_expires_at, OptText)                  \
  C(doc_types, Text)                            \
  C(start_at, OptText)                          \
  C(paused_reason, OptText)                     \
  C(last_success_at, OptText)                   \
  C(last_error, OptText)                        \
  C(last_error_at, OptText)                     \
  C(last_reconcile_at, OptText)                 \
  C(last_reconcile_summary, OptText)            \
  C(shifts_backfilled_at, OptText)              \
  C(updated_at, Text)                           \
  C(base_url_credentials, OptText)
DORVANT_ENTITY(integration_settings, DORVANT_INTEGRATION_SETTINGS_COLUMNS, natural_key, Column::id)
#undef DORVANT_INTEGRATION_SETTINGS_COLUMNS

}  // namespace dorvant::entity::integration_settings
