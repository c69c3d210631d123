/*
 * Each saver loads the whole device configuration, changes one member and writes it all back,
 * while the URL lookup works through its choices without writing.
 */
#include "usecases/sync/sync_device_usecases.hpp"

#include "repositories/settings/device_config_repository.hpp"
#include "sync/pairing.hpp"

namespace dorvant::usecases {

namespace repo = repositories;

std::string default_server_url() { return std::string(repo::kDefaultBaseUrl); }

std::string resolve_server_url(const database::DataStore& store, const std::optional<std::string>& given) {
  // An empty URL, given or stored, counts as absent, so a blank field moves on to the next choice.
  if (given && !given->empty()) return sync::strip_api_v1_suffix(*given);
  if (auto config = repo::load_device_config(store); config && config->base_url && !config->base_url->empty())
    return sync::strip_api_v1_suffix(*config->base_url);
  return default_server_url();
}

types::Result<void> save_device_token(const database::DataStore& store, std::string token) {
  auto config = DORVANT_TRY(repo::load_device_config(store));
  config.device_token = std::move(token);
  DORVANT_TRY(repo::save_device_config(store, config));
  return {};
}

types::Result<bool> save_device_id(const database::DataStore& store, const std::string& device_id) {
  // The load comes first because a whole configuration is written back; if it fails, nothing is
  // saved.
  auto config = DORVANT_TRY(repo::load_device_config(store));
  if (config.device_id == device_id) return false;
  config.device_id = device_id;
  DORVANT_TRY(repo::save_device_config(store, config));
  return true;
}

}  // namespace dorvant::usecases
