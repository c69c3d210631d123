#pragma once
// The user information typed into stored addresses ("https://user:secret@host") moved into
// columns of its own, sealed under the keystore key in the database's folder as the other stored
// secrets are; the addresses stay, without it. Both directions, for the migrations that seal the
// addresses of a table.
//
//   constexpr std::array<UrlCredentialColumns, 1> kColumns{{{"base_url", "base_url_credentials"}}};
//   DORVANT_TRY(seal_stored_url_credentials(schema, "integration_settings", kColumns));

#include <span>
#include <string_view>

#include "migration/migration.hpp"

namespace dorvant::migration {

struct UrlCredentialColumns {
  std::string_view url;
  std::string_view credentials;
};

// Each row's user information of each address column taken out of it and written sealed into its
// credentials column (the columns are there already). The key is read, or made, only when a row
// has user information.
StepResult seal_stored_url_credentials(SchemaManager& schema, std::string_view table,
                                       std::span<const UrlCredentialColumns> columns);
// The sealed user information written back into the addresses and the credentials columns set
// to NULL; information that does not open is left out.
StepResult open_stored_url_credentials(SchemaManager& schema, std::string_view table,
                                       std::span<const UrlCredentialColumns> columns);

}  // namespace dorvant::migration
