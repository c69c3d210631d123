#include "migration/url_credentials.hpp"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "migration/schema_builder.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/try.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::migration {

namespace {

// The keystore key in the database's folder, made when there is none yet, as the start-up's next
// step would make it.
std::expected<keystore::KeystoreKey, std::string> keystore_beside(SchemaManager& schema) {
  const char* file = sqlite3_db_filename(schema.database().getHandle(), "main");
  if (file == nullptr || *file == '\0')
    return std::unexpected(std::string("sealing the stored address credentials needs a database file"));
  auto key = keystore::load_or_create_keystore(std::filesystem::path(file).parent_path() / keystore::kKeystoreFileName);
  if (!key) return std::unexpected("sealing the stored address credentials: " + key.error().message);
  return *key;
}

// Runs the update of one row's address and credentials columns.
StepResult write_url(SchemaManager& schema, std::string_view table, const UrlCredentialColumns& columns,
                     const SqlValue& id, std::string url, SqlValue credentials) {
  const std::array<SqlValue, 3> values{std::move(url), std::move(credentials), id};
  DORVANT_TRY(schema.execute("UPDATE " + quote_ident(table) + " SET " + quote_ident(columns.url) + " = ?, " +
                                 quote_ident(columns.credentials) + " = ? WHERE \"id\" = ?",
                             values));
  return {};
}

std::string selected_columns(std::span<const UrlCredentialColumns> columns) {
  std::string out = "\"id\"";
  for (const auto& c : columns) out += ", " + quote_ident(c.url) + ", " + quote_ident(c.credentials);
  return out;
}

}  // namespace

StepResult seal_stored_url_credentials(SchemaManager& schema, std::string_view table,
                                       std::span<const UrlCredentialColumns> columns) {
  const auto rows = DORVANT_TRY(schema.query("SELECT " + selected_columns(columns) + " FROM " + quote_ident(table)));
  std::optional<keystore::KeystoreKey> key;  // read only when a row has credentials
  for (const auto& row : rows) {
    const auto* id = row.find("id");
    if (id == nullptr) continue;
    for (const auto& c : columns) {
      const auto url = as_text(row.find(c.url));
      if (!url) continue;
      auto split = types::split_url_credentials(*url);
      if (split.credentials.empty()) continue;
      if (!key) key = DORVANT_TRY(keystore_beside(schema));
      DORVANT_MIGRATION_TRY(
          write_url(schema, table, c, *id, std::move(split.url), keystore::keystore_encrypt(*key, split.credentials)));
    }
  }
  return {};
}

StepResult open_stored_url_credentials(SchemaManager& schema, std::string_view table,
                                       std::span<const UrlCredentialColumns> columns) {
  const auto rows = DORVANT_TRY(schema.query("SELECT " + selected_columns(columns) + " FROM " + quote_ident(table)));
  std::optional<keystore::KeystoreKey> key;
  for (const auto& row : rows) {
    const auto* id = row.find("id");
    if (id == nullptr) continue;
    for (const auto& c : columns) {
      const auto url = as_text(row.find(c.url));
      const auto sealed = as_text(row.find(c.credentials));
      if (!url || !sealed) continue;
      if (!key) key = DORVANT_TRY(keystore_beside(schema));
      const auto credentials = keystore::open_stored_secret(*key, *sealed);
      DORVANT_MIGRATION_TRY(
          write_url(schema, table, c, *id, types::with_url_credentials(*url, credentials.value_or("")), {}));
    }
  }
  return {};
}

}  // namespace dorvant::migration
