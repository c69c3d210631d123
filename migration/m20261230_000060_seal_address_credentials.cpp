#include "migration/modules.hpp"

#include <array>

#include "migration/schema_builder.hpp"
#include "migration/url_credentials.hpp"
#include "shared/types/try.hpp"

namespace dorvant::migration {

namespace m20261230_000060 {

// The user information typed into the charging service's address and the accounting system's
// address was stored as typed. It moves into columns of its own, sealed as that of the server
// addresses is; the addresses stay, without it.
constexpr std::array<UrlCredentialColumns, 1> kChargingColumns{{{"csms_url", "csms_url_credentials"}}};
constexpr std::array<UrlCredentialColumns, 1> kIntegrationColumns{{{"base_url", "base_url_credentials"}}};

StepResult up(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(add_columns(schema, "device_config", {string_col("csms_url_credentials").null()}));
  DORVANT_MIGRATION_TRY(add_columns(schema, "integration_settings", {string_col("base_url_credentials").null()}));
  DORVANT_MIGRATION_TRY(seal_stored_url_credentials(schema, "device_config", kChargingColumns));
  return seal_stored_url_credentials(schema, "integration_settings", kIntegrationColumns);
}

// The credentials written back into the addresses, then the columns dropped.
StepResult down(SchemaManager& schema) {
  DORVANT_MIGRATION_TRY(open_stored_url_credentials(schema, "device_config", kChargingColumns));
  DORVANT_MIGRATION_TRY(open_stored_url_credentials(schema, "integration_settings", kIntegrationColumns));
  DORVANT_MIGRATION_TRY(drop_columns(schema, "integration_settings", {"base_url_credentials"}));
  return drop_columns(schema, "device_config", {"csms_url_credentials"});
}

}  // namespace m20261230_000060

Migration m20261230_000060_seal_address_credentials() {
  return {"m20261230_000060_seal_address_credentials", &m20261230_000060::up, &m20261230_000060::down};
}

}  // namespace dorvant::migration
