#pragma once
// The one row (id 1) of `integration_settings`: created with its defaults on first use (an insert
// that yields to a row created meanwhile, so two first reads at once both succeed), read with its
// secrets opened and its list, time and summary texts parsed, and written column by column.
// Every writer names only its own columns; nothing is cached.
//
//   auto settings = DORVANT_TRY(load_integration_settings(store));
//   DORVANT_TRY(store_access_token(store, token, expiry));
//   DORVANT_TRY(update_integration_settings(store, {.last_error = SettingsText(std::nullopt)}));
//
// The password and the access token rest sealed with the keystore (an empty secret as the empty
// text); a stored text that does not open is handed on as it is. The user information of
// `base_url` rests sealed apart from it (url_credentials.hpp); the settings have it whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/data_store.hpp"
#include "database/statement_exec.hpp"
#include "entity/integration_settings.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/json.hpp"
#include "shared/types/time.hpp"

namespace dorvant::repositories {

using IntegrationSettingsRow = entity::integration_settings::Model;

// The settings as callers use them: a copy taken at the call.
struct IntegrationSettings {
  bool enabled = false;
  std::string base_url;
  std::string username;
  std::string password;                     // opened; empty when none is stored
  std::optional<std::string> access_token;  // opened; none when NULL or empty
  std::optional<std::string> token_expires_at;
  std::vector<std::string> doc_types;      // empty when the text is no JSON array of strings
  std::optional<types::UtcTime> start_at;  // none when NULL or not RFC 3339
  std::optional<std::string> paused_reason;
  std::optional<std::string> last_success_at;
  std::optional<std::string> last_error;
  std::optional<std::string> last_error_at;
  std::optional<std::string> last_reconcile_at;
  std::optional<types::Json> last_reconcile_summary;  // none when NULL or not JSON
};

// One column of a partial update: absent (not written), null, or a text.
using SettingsSlot = std::optional<std::optional<std::string>>;
inline SettingsSlot SettingsText(std::optional<std::string> text) { return SettingsSlot(std::move(text)); }

struct IntegrationSettingsPatch {
  SettingsSlot paused_reason;
  SettingsSlot last_success_at;
  SettingsSlot last_error;
  SettingsSlot last_error_at;
  SettingsSlot last_reconcile_at;
  SettingsSlot last_reconcile_summary;
};

// What saving the user's settings writes: the switch, the account, the password (already
// sealed, when a new one is given), whether the token goes, the document types, the start
// instant (when it changes); `paused_reason` is cleared and `updated_at` renewed.
struct SettingsRowWrite {
  bool enabled = false;
  std::string base_url;
  std::string username;
  std::optional<std::string> password_enc;
  bool clear_token = false;
  std::string doc_types_json;
  std::optional<std::string> start_at;
  std::string updated_at;
};

// The row with id 1, created with the defaults when missing (integration off, every document
// type on, no address, credentials, token or status; `updated_at` now).
[[nodiscard]] types::Result<IntegrationSettingsRow> load_or_create_settings_row(const database::DataStore& store);

[[nodiscard]] types::Result<IntegrationSettings> load_integration_settings(const database::DataStore& store);
// Whether the stored row has the integration on, read alone (nothing opened or parsed); none
// while the row is still missing (load_integration_settings makes it).
[[nodiscard]] types::Result<std::optional<bool>> stored_integration_enabled(const database::DataStore& store);
// The row's address with its sealed user information opened into it.
std::string opened_base_url(const database::DataStore& store, const IntegrationSettingsRow& row);

// With a token: the sealed token and the expiry (NULL without one). Without: both NULL.
[[nodiscard]] types::Result<void> store_access_token(const database::DataStore& store,
                                                     const std::optional<std::string>& token,
                                                     const std::optional<std::string>& expires_at);

// Writes the patch's present slots in one statement (the row made first when missing);
// `updated_at` keeps its value. The form on a connection runs inside the caller's transaction.
[[nodiscard]] types::Result<void> update_integration_settings(const database::Conn& conn,
                                                              const IntegrationSettingsPatch& patch);
[[nodiscard]] types::Result<void> update_integration_settings(const database::DataStore& store,
                                                              const IntegrationSettingsPatch& patch);

// Writes the user's settings (see SettingsRowWrite) in one statement.
[[nodiscard]] types::Result<void> write_settings_row(const database::DataStore& store, const SettingsRowWrite& write);

// Marks the first shift back-fill of the reconciliation done.
[[nodiscard]] types::Result<void> mark_shifts_backfilled(const database::DataStore& store, const std::string& at);

// A stored secret opened with the store's key; the empty text, a text that does not open, or any
// text without a key: as it is.
std::string decrypt_if_keystore(const database::DataStore& store, std::string_view stored);
// A secret sealed with the store's key; the empty text stays empty. Without a key a non-empty
// secret is refused: it is never stored in the clear.
[[nodiscard]] types::Result<std::string> encrypt_if_keystore(const database::DataStore& store, std::string_view text);

// The stored document-type list: a JSON array of strings (blanks around it allowed), else empty.
std::vector<std::string> parse_doc_types(std::string_view text);

}  // namespace dorvant::repositories
