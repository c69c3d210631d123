#include "migration/modules.hpp"

#include <array>

#include "migration/schema_builder.hpp"
#include "migration/url_credentials.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261224_000001 {

// The user information typed into the server addresses ("https://user:secret@host") was stored
// as typed. It moves into columns of its own, sealed under the keystore key as the device token
// and the charging service's key are; the addresses stay, without it.
constexpr std::array<UrlCredentialColumns, 2> kUrlCredentialColumns{
    {{"server_url", "server_url_credentials"}, {"base_url", "base_url_credentials"}}};

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(
      add_columns(schema, "device_config",
                  {string_col("server_url_credentials").null(), string_col("base_url_credentials").null()}));
  return seal_stored_url_credentials(schema, "device_config", kUrlCredentialColumns);
}

// The credentials written back into the addresses, then the columns dropped.
StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(open_stored_url_credentials(schema, "device_config", kUrlCredentialColumns));
  return drop_columns(schema, "device_config", {"server_url_credentials", "base_url_credentials"});
}

}  // namespace m20261224_000001

Migration m20261224_000001_seal_url_credentials() {
  return {"m20261224_000001_seal_url_credentials", &m20261224_000001::up, &m20261224_000001::down};
}

}  // namespace dorvant::migration
