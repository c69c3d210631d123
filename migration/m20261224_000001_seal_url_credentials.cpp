#include "migration/modules.hpp"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "migration/schema_builder.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/types/try.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::migration {

namespace m20261224_000001 {

// The user information typed into the server addresses ("https://user:secret@host") was stored
// as typed. It moves into columns of its own, sealed under the keystore key as the device token
// and the charging service's key are; the addresses stay, without it.
struct CredentialColumns {
  std::string_view url;
  std::string_view credentials;
};
constexpr std::array<CredentialColumns, 2> kUrlCredentialColumns{
    {{"server_url", "server_url_credentials"}, {"base_url", "base_url_credentials"}}};

// The keystore key in the database's folder, made when there is none yet, as the start-up's next
// step would make it.
std::expected<keystore::KeystoreKey, std::string> keystore_beside(SchemaManager& schema) {
  const char* file = sqlite3_db_filename(schema.database().getHandle(), "main");
  if (file == nullptr || *file == '\0')
    return std::unexpected(std::string("sealing the stored server credentials needs a database file"));
  auto key = keystore::load_or_create_keystore(std::filesystem::path(file).parent_path() / keystore::kKeystoreFileName);
  if (!key) return std::unexpected("sealing the stored server credentials: " + key.error().message);
  return *key;
}

// Runs the update of one row's URL and credentials columns.
StepResult write_url(SchemaManager& schema, const CredentialColumns& columns, const std::string& id, std::string url,
                     SqlValue credentials) {
  const std::array<SqlValue, 3> values{std::move(url), std::move(credentials), id};
  DORVANT_TRY(schema.execute("UPDATE \"device_config\" SET " + quote_ident(columns.url) + " = ?, " +
                                 quote_ident(columns.credentials) + " = ? WHERE \"id\" = ?",
                             values));
  return {};
}

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      add_columns(schema, "device_config",
                  {string_col("server_url_credentials").null(), string_col("base_url_credentials").null()}));
  const auto rows = DORVANT_TRY(schema.query("SELECT \"id\", \"server_url\", \"base_url\" FROM \"device_config\""));
  std::optional<keystore::KeystoreKey> key;  // read only when a row has credentials
  for (const auto& row : rows) {
    const auto id = as_text(row.find("id"));
    if (!id) continue;
    for (const auto& columns : kUrlCredentialColumns) {
      const auto url = as_text(row.find(columns.url));
      if (!url) continue;
      auto split = types::split_url_credentials(*url);
      if (split.credentials.empty()) continue;
      if (!key) key = DORVANT_TRY(keystore_beside(schema));
      DORVANT_MIGRATION_TRY(
          write_url(schema, columns, *id, std::move(split.url), keystore::keystore_encrypt(*key, split.credentials)));
    }
  }
  return {};
}

// The credentials written back into the addresses, then the columns dropped.
StepResult down(SchemaManager& schema) {
  const auto rows = DORVANT_TRY(schema.query(
      "SELECT \"id\", \"server_url\", \"server_url_credentials\", \"base_url\", \"base_url_credentials\" FROM "
      "\"device_config\""));
  std::optional<keystore::KeystoreKey> key;
  for (const auto& row : rows) {
    const auto id = as_text(row.find("id"));
    if (!id) continue;
    for (const auto& columns : kUrlCredentialColumns) {
      const auto url = as_text(row.find(columns.url));
      const auto sealed = as_text(row.find(columns.credentials));
      if (!url || !sealed) continue;
      if (!key) key = DORVANT_TRY(keystore_beside(schema));
      const auto credentials = keystore::open_stored_secret(*key, *sealed);
      DORVANT_MIGRATION_TRY(
          write_url(schema, columns, *id, types::with_url_credentials(*url, credentials.value_or("")), {}));
    }
  }
  return drop_columns(schema, "device_config", {"server_url_credentials", "base_url_credentials"});
}

}  // namespace m20261224_000001

Migration m20261224_000001_seal_url_credentials() {
  return {"m20261224_000001_seal_url_credentials", &m20261224_000001::up, &m20261224_000001::down};
}

}  // namespace dorvant::migration
