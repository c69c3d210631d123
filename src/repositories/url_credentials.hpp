#pragma once
// The user information typed into a stored address ("https://user:secret@host") is a secret: the
// row keeps the address without it and the information sealed under the keystore key in a
// column of its own; the record read back has the address whole again.
//
//   row.base_url_credentials = DORVANT_TRY(seal_url_credentials(store, row.base_url));
//   settings.base_url = open_url_credentials(store, "base_url_credentials", row.base_url, row.base_url_credentials);

#include <optional>
#include <string>
#include <string_view>

#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// Takes the user information out of `url` and gives it back sealed (none when the URL has none).
// Without the keystore key an address with user information is refused: it is never stored in
// the clear.
types::Result<std::optional<std::string>> seal_url_credentials(const database::DataStore& store, std::string& url);
types::Result<std::optional<std::string>> seal_url_credentials(const database::DataStore& store,
                                                               std::optional<std::string>& url);

// `url` with its sealed user information opened and written back into it. Information that does
// not open (no key here, or sealed under a lost one) is left out and logged under `field`: the
// address works without it or asks for new credentials, and the sealed text never goes out as a
// user name.
std::string open_url_credentials(const database::DataStore& store, std::string_view field, std::string url,
                                 const std::optional<std::string>& sealed);
std::optional<std::string> open_url_credentials(const database::DataStore& store, std::string_view field,
                                                std::optional<std::string> url,
                                                const std::optional<std::string>& sealed);

}  // namespace dorvant::repositories
