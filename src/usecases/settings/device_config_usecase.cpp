#include "usecases/settings/device_config_usecase.hpp"

#include "repositories/settings/device_config_repository.hpp"
#include "shared/print_templates/print_templates.hpp"
#include "usecases/usecases_log.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/url_text.hpp"

namespace dorvant::usecases {

namespace {

constexpr std::string_view kApiV1 = "/api/v1";

void strip_slashes(std::string& s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
}

// Normalises one stored URL; true when it changed.
bool normalize_field(std::optional<std::string>& field, std::string_view name) {
  if (!field) return false;
  auto normal = strip_api_v1_suffix(*field);
  if (normal == *field) return false;
  usecases_logger(kLibraryTarget)
      ->info("🔧 Normalizing stored {}: {} → {}", name, types::url_for_display(*field), types::url_for_display(normal));
  field = std::move(normal);
  return true;
}

// The address a secret is sent to, as compared: normalised, its own password masked (so the
// same host, path and user, whatever password the address itself carries).
std::string compared_address(const std::optional<std::string>& url) {
  return url ? types::url_for_display(strip_api_v1_suffix(*url)) : std::string();
}

// A stored secret goes only to the address it was stored for: once the address moved, it is
// cleared, to be entered again for the new one.
void forget_if_moved(std::optional<std::string>& secret, const std::optional<std::string>& address,
                     const std::optional<std::string>& stored_address, std::string_view name) {
  if (!secret || compared_address(address) == compared_address(stored_address)) return;
  usecases_logger(kLibraryTarget)
      ->warn("the stored {} is not kept for the new address {}: it must be entered again", name,
             types::url_for_display(address.value_or("")));
  secret.reset();
}

// A secret the front end sent back unchanged (the mask, null, or nothing) keeps its stored value
// while its address stays.
void keep_stored_secret(std::optional<std::string>& sent, const std::optional<std::string>& stored,
                        const std::optional<std::string>& address, const std::optional<std::string>& stored_address,
                        std::string_view name) {
  if (sent && *sent != records::kSecretMask) return;
  sent = stored;
  forget_if_moved(sent, address, stored_address, name);
}

// A URL the front end sent back as it was shown, its password masked: the stored one stays.
void keep_stored_url(std::optional<std::string>& sent, const std::optional<std::string>& stored) {
  if (sent && stored) *sent = types::url_sent_back(*sent, *stored);
}

bool shows_masked_url(const std::optional<std::string>& url) { return url && types::shows_masked_url_password(*url); }

}  // namespace

std::string strip_api_v1_suffix(std::string_view url) {
  std::string s(url);
  strip_slashes(s);
  while (s.ends_with(kApiV1)) s.resize(s.size() - kApiV1.size());
  strip_slashes(s);
  return s;
}

void normalize_stored_server_urls(const database::DataStore& store) {
  auto config = repositories::load_device_config(store);
  if (!config) return;
  const bool base_changed = normalize_field(config->base_url, "base_url");
  const bool server_changed = normalize_field(config->server_url, "server_url");
  if (!base_changed && !server_changed) return;
  // The addresses are normalised again at every start: a failed save is logged and retried then.
  if (auto saved = repositories::save_device_config(store, *config); !saved)
    usecases_logger(kLibraryTarget)
        ->warn("stored server addresses not normalised: {}", types::fmt_app_error(saved.error()));
}

types::Result<DeviceConfigEntity> get_device_config(const database::DataStore& store) {
  return repositories::load_device_config(store);
}

types::Result<DeviceConfigEntity> update_device_config(const database::DataStore& store, DeviceConfigEntity config) {
  if (!config.device_token || !config.csms_api_key || *config.device_token == records::kSecretMask ||
      *config.csms_api_key == records::kSecretMask || shows_masked_url(config.server_url) ||
      shows_masked_url(config.base_url) || shows_masked_url(config.csms_url)) {
    auto stored = DORVANT_TRY(repositories::load_device_config(store));
    keep_stored_url(config.server_url, stored.server_url);
    keep_stored_url(config.base_url, stored.base_url);
    keep_stored_url(config.csms_url, stored.csms_url);
    keep_stored_secret(config.device_token, stored.device_token, config.server_url, stored.server_url, "device token");
    keep_stored_secret(config.csms_api_key, stored.csms_api_key, config.csms_url, stored.csms_url,
                       "charging-service key");
  }
  return repositories::save_device_config(store, config);
}

types::Result<DeviceConfigEntity> register_device(const database::DataStore& store, DeviceRegistration registration) {
  auto config = DORVANT_TRY(repositories::load_device_config(store));
  config.device_name = std::move(registration.device_name);
  const std::optional<std::string> stored_server = std::move(config.server_url);
  config.server_url = std::move(registration.server_url);
  keep_stored_url(config.server_url, stored_server);
  forget_if_moved(config.device_token, config.server_url, stored_server, "device token");
  config.company_name = std::move(registration.company_name);
  config.is_registered = true;
  return repositories::save_device_config(store, config);
}

types::Result<DeviceConfigEntity> update_last_sync(const database::DataStore& store, types::UtcTime now) {
  auto config = DORVANT_TRY(repositories::load_device_config(store));
  config.last_sync_at = types::format_row_time(now);
  return repositories::save_device_config(store, config);
}

std::string default_label_template() { return print_templates::default_label_template(); }

std::vector<std::string> default_receipt_templates() {
  return {print_templates::default_receipt_template_58mm(), print_templates::default_receipt_template_80mm()};
}

}  // namespace dorvant::usecases
