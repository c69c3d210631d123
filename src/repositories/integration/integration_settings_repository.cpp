/*
 * Keeps the integration settings in a single database row and turns it into ready values and back.
 * Loading makes sure the row exists, opens the sealed texts and parses the rest leniently, so a
 * text that does not parse leaves its field unset and the load still succeeds. Writers first make
 * sure of the row too, then fill a form with their own columns and pass it to
 * update_settings_columns, which fails when no row was changed. No function here holds two leases
 * at once: the row is made sure of, and its lease given up, before a writer takes its own.
 */
#include "repositories/integration/integration_settings_repository.hpp"

#include "database/statement.hpp"
#include "database/statement_exec.hpp"
#include "entity/crud.hpp"
#include "repositories/db_result.hpp"
#include "repositories/url_credentials.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::repositories {

namespace {

namespace settings = entity::integration_settings;
using database::Value;
using types::AppError;

// The insert, the look-ups and the updates must all use this one key: the insert leaves an
// existing row alone only because the key collides.
constexpr std::int32_t kSettingsRowId = 1;
// Stored as it stands and read back by parse_doc_types, so it must stay a valid JSON array of
// strings; a slip in the quoting would read as an empty list, with no error.
constexpr std::string_view kDefaultDocTypes =
    R"(["sale","fuel_sale","contract_fuel_sale","goods_receipt","goods_issue","return","write_off"])";

types::Result<std::optional<IntegrationSettingsRow>> find_settings_row(const database::Conn& conn) {
  return from_db(entity::find_by_key<settings::Entity>(conn, {Value(kSettingsRowId)}));
}

// INSERT OR IGNORE of the default row: a row another caller created meanwhile is kept.
types::Result<void> insert_default_settings_row(const database::Conn& conn) {
  // The values bind in column order around three literal empty texts: id 1, enabled false, the
  // document types, then the current time. OR IGNORE also passes over a NOT NULL or CHECK conflict
  // without an error, which is why the caller reads the row again afterwards.
  const database::BuiltStatement statement{
      "INSERT OR IGNORE INTO \"integration_settings\" (\"id\", \"enabled\", \"base_url\", \"username\", "
      "\"password_enc\", \"doc_types\", \"updated_at\") VALUES (?, ?, '', '', '', ?, ?)",
      {Value(kSettingsRowId), Value(false), Value(kDefaultDocTypes),
       Value(types::rfc3339_utc(types::SystemClock::instance().now_utc()))}};
  // The count of inserted rows is dropped on purpose: zero means that the row was already there.
  DORVANT_TRY(from_db(database::execute(conn, statement)));
  return {};
}

// One update of the row with id 1 writing the form's set columns; a vanished row is an error.
types::Result<void> update_settings_columns(const database::Conn& conn, entity::ActiveModel<settings::Entity>& form) {
  // The key tells the update which row to change, so callers leave it out of their forms.
  form.put<settings::Column::id>(kSettingsRowId);
  const auto changed = DORVANT_TRY(from_db(entity::update<settings::Entity>(conn, form)));
  // SQLite counts a matched row even when its new values equal the old ones, so zero means that
  // the row is gone, not that nothing differed.
  if (changed == 0) return std::unexpected(AppError::Database("None of the database rows are affected"));
  return {};
}

// The outer optional decides whether the column is written, the inner one what goes in. A default
// slot leaves the column alone, SettingsText(std::nullopt) writes NULL, and SettingsText("x")
// writes x.
void put_slot(entity::ActiveModel<settings::Entity>& form, settings::Column column, const SettingsSlot& slot) {
  if (!slot) return;
  // Every settings slot is a text column: a text or a text null is never refused.
  (void)form.set(column, *slot ? Value(**slot) : Value::null(database::ValueKind::Text));
}

}  // namespace

std::string decrypt_if_keystore(const database::DataStore& store, std::string_view stored) {
  if (stored.empty() || !store.keystore_key()) return std::string(stored);
  return keystore::keystore_decrypt(*store.keystore_key(), stored);
}

// The empty text is handled before the key is looked at, so clearing a secret works even when no
// key is loaded.
types::Result<std::string> encrypt_if_keystore(const database::DataStore& store, std::string_view text) {
  if (text.empty()) return std::string();
  if (!store.keystore_key()) return std::unexpected(AppError::General("keystore key is not loaded"));
  return keystore::keystore_encrypt(*store.keystore_key(), text);
}

// The list is taken whole or not at all: ["sale","return"] gives two entries, {"sale":1} gives
// none. Callers cannot tell a malformed text from a stored empty list.
std::vector<std::string> parse_doc_types(std::string_view text) {
  auto list = types::read_json_text<std::vector<std::string>>(text);
  return list ? std::move(*list) : std::vector<std::string>{};
}

namespace {

// After the insert the row is read again instead of being built from the defaults, since the row
// that won may be another caller's and hold other values.
types::Result<IntegrationSettingsRow> load_or_create_settings_row(const database::Conn& conn) {
  if (auto row = DORVANT_TRY(find_settings_row(conn))) return std::move(*row);
  DORVANT_TRY(insert_default_settings_row(conn));
  auto row = DORVANT_TRY(find_settings_row(conn));
  if (!row) return std::unexpected(AppError::General("строка настроек есть"));
  return std::move(*row);
}

}  // namespace

types::Result<IntegrationSettingsRow> load_or_create_settings_row(const database::DataStore& store) {
  auto lease = DORVANT_TRY(store.acquire());
  return load_or_create_settings_row(database::Conn(lease.db()));
}

std::string opened_base_url(const database::DataStore& store, const IntegrationSettingsRow& row) {
  return open_url_credentials(store, "integration_settings.base_url_credentials", row.base_url,
                              row.base_url_credentials);
}

types::Result<IntegrationSettings> load_integration_settings(const database::DataStore& store) {
  auto row = DORVANT_TRY(load_or_create_settings_row(store));
  IntegrationSettings out;
  out.enabled = row.enabled;
  // Must come before the moves below: it takes the whole row, whose texts are given away one by
  // one from here on.
  out.base_url = opened_base_url(store, row);
  out.username = std::move(row.username);
  out.password = decrypt_if_keystore(store, row.password_enc);
  if (row.access_token_enc && !row.access_token_enc->empty())
    out.access_token = decrypt_if_keystore(store, *row.access_token_enc);
  out.token_expires_at = std::move(row.token_expires_at);
  out.doc_types = parse_doc_types(row.doc_types);
  if (row.start_at) {
    if (auto at = types::parse_rfc3339(*row.start_at)) out.start_at = *at;
  }
  out.paused_reason = std::move(row.paused_reason);
  out.last_success_at = std::move(row.last_success_at);
  out.last_error = std::move(row.last_error);
  out.last_error_at = std::move(row.last_error_at);
  out.last_reconcile_at = std::move(row.last_reconcile_at);
  if (row.last_reconcile_summary) {
    if (auto summary = types::parse_json(*row.last_reconcile_summary)) out.last_reconcile_summary = std::move(*summary);
  }
  return out;
}

// One integer carries three answers: 1 for on, 0 for off, and -1 when the inner SELECT finds no
// row and COALESCE steps in. Unlike the loaders, this never creates the row.
types::Result<std::optional<bool>> stored_integration_enabled(const database::DataStore& store) {
  const database::BuiltStatement statement{
      "SELECT COALESCE((SELECT CASE WHEN \"enabled\" THEN 1 ELSE 0 END FROM \"integration_settings\" "
      "WHERE \"id\" = ?), -1)",
      {Value(kSettingsRowId)}};
  auto lease = DORVANT_TRY(store.acquire());
  const auto enabled = DORVANT_TRY(from_db(database::query_integer(database::Conn(lease.db()), statement)));
  if (enabled < 0) return std::nullopt;
  return enabled == 1;
}

types::Result<void> store_access_token(const database::DataStore& store, const std::optional<std::string>& token,
                                       const std::optional<std::string>& expires_at) {
  DORVANT_TRY(load_or_create_settings_row(store));
  entity::ActiveModel<settings::Entity> form;
  if (token) {
    // Sealing happens before the transaction starts, so a missing key returns an error and leaves
    // the stored token and expiry as they were.
    form.put<settings::Column::access_token_enc>(DORVANT_TRY(encrypt_if_keystore(store, *token)));
    form.put<settings::Column::token_expires_at>(expires_at);
  } else {
    // Putting std::nullopt writes NULL; leaving the column out of the form would keep the old
    // token. Any `expires_at` passed without a token is ignored.
    form.put<settings::Column::access_token_enc>(std::nullopt);
    form.put<settings::Column::token_expires_at>(std::nullopt);
  }
  // The token is the receiver's to give again: one that a power cut takes back is an earlier token
  // (or none), which the receiver refuses and the sender replaces by logging in, so the write does
  // not wait for the disk.
  return store.in_transaction(
      [&form](SQLite::Database& tx) { return update_settings_columns(database::Conn(tx), form); },
      database::Durability::Deferred);
}

types::Result<void> update_integration_settings(const database::Conn& conn, const IntegrationSettingsPatch& patch) {
  entity::ActiveModel<settings::Entity> form;
  put_slot(form, settings::Column::paused_reason, patch.paused_reason);
  put_slot(form, settings::Column::last_success_at, patch.last_success_at);
  put_slot(form, settings::Column::last_error, patch.last_error);
  put_slot(form, settings::Column::last_error_at, patch.last_error_at);
  put_slot(form, settings::Column::last_reconcile_at, patch.last_reconcile_at);
  put_slot(form, settings::Column::last_reconcile_summary, patch.last_reconcile_summary);
  bool any = false;
  // Counting starts past the key at index 0, which is not a change and is added only by
  // update_settings_columns.
  for (std::size_t i = 1; i < entity::column_count<settings::Entity>; ++i) any = any || form.present(i);
  // Runs even for an empty patch, so the row exists after any successful call. Inside a caller's
  // transaction, a rollback takes back the new row together with the update.
  DORVANT_TRY(load_or_create_settings_row(conn));
  if (!any) return {};
  return update_settings_columns(conn, form);
}

types::Result<void> update_integration_settings(const database::DataStore& store,
                                                const IntegrationSettingsPatch& patch) {
  auto lease = DORVANT_TRY(store.acquire());
  return update_integration_settings(database::Conn(lease.db()), patch);
}

types::Result<void> write_settings_row(const database::DataStore& store, const SettingsRowWrite& write) {
  DORVANT_TRY(load_or_create_settings_row(store));
  entity::ActiveModel<settings::Entity> form;
  form.put<settings::Column::enabled>(write.enabled);
  // A copy, because sealing takes the user information out of the address it is given. The address
  // may be moved into the form only after that, and both columns are written on each save so that
  // they stay a pair.
  std::string base_url = write.base_url;
  form.put<settings::Column::base_url_credentials>(DORVANT_TRY(seal_url_credentials(store, base_url)));
  form.put<settings::Column::base_url>(std::move(base_url));
  form.put<settings::Column::username>(write.username);
  // Without a new password the column stays out of the form and the stored one is kept; `start_at`
  // below works the same way.
  if (write.password_enc) form.put<settings::Column::password_enc>(*write.password_enc);
  if (write.clear_token) {
    form.put<settings::Column::access_token_enc>(std::nullopt);
    form.put<settings::Column::token_expires_at>(std::nullopt);
  }
  form.put<settings::Column::doc_types>(write.doc_types_json);
  if (write.start_at) form.put<settings::Column::start_at>(*write.start_at);
  form.put<settings::Column::paused_reason>(std::nullopt);
  form.put<settings::Column::updated_at>(write.updated_at);
  auto lease = DORVANT_TRY(store.acquire());
  return update_settings_columns(database::Conn(lease.db()), form);
}

// Stores `at` exactly as given, without checking its format; a second call replaces the earlier
// time.
types::Result<void> mark_shifts_backfilled(const database::DataStore& store, const std::string& at) {
  DORVANT_TRY(load_or_create_settings_row(store));
  entity::ActiveModel<settings::Entity> form;
  form.put<settings::Column::shifts_backfilled_at>(at);
  auto lease = DORVANT_TRY(store.acquire());
  return update_settings_columns(database::Conn(lease.db()), form);
}

}  // namespace dorvant::repositories
