#include "repositories/url_credentials.hpp"

#include "repositories/settings/settings_errors.hpp"
#include "shared/keystore/keystore.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::repositories {

types::Result<std::optional<std::string>> seal_url_credentials(const database::DataStore& store, std::string& url) {
  auto split = types::split_url_credentials(url);
  if (split.credentials.empty()) return std::optional<std::string>();
  if (!store.keystore_key()) return std::unexpected(types::AppError::General(error_codes::kKeystoreNotLoaded));
  auto sealed = keystore::keystore_encrypt(*store.keystore_key(), split.credentials);
  url = std::move(split.url);
  return std::optional<std::string>(std::move(sealed));
}

types::Result<std::optional<std::string>> seal_url_credentials(const database::DataStore& store,
                                                               std::optional<std::string>& url) {
  if (!url) return std::optional<std::string>();
  return seal_url_credentials(store, *url);
}

std::string open_url_credentials(const database::DataStore& store, std::string_view field, std::string url,
                                 const std::optional<std::string>& sealed) {
  if (!sealed) return url;
  auto log = logging::logger("dorvant_lib::infrastructure::repositories");
  if (!store.keystore_key()) {
    log->error("{} cannot be opened without the keystore key; the address is used without it", field);
    return url;
  }
  const auto credentials = keystore::open_stored_secret(*store.keystore_key(), *sealed);
  if (!credentials) {
    log->error("{} was sealed under another keystore key and cannot be opened; the address is used without it", field);
    return url;
  }
  return types::with_url_credentials(url, *credentials);
}

std::optional<std::string> open_url_credentials(const database::DataStore& store, std::string_view field,
                                                std::optional<std::string> url,
                                                const std::optional<std::string>& sealed) {
  if (!url) return url;
  return open_url_credentials(store, field, std::move(*url), sealed);
}

}  // namespace dorvant::repositories
