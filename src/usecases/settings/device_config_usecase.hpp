#pragma once
// The device configuration's use cases: the configuration commands' work and the start-up's
// normalisation of the stored server URLs.

#include <string>
#include <string_view>
#include <vector>

#include "database/data_store.hpp"
#include "records/device_config_entity.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

using records::DeviceConfigEntity;

// Trailing "/" removed, then every trailing "/api/v1", then trailing "/" again.
std::string strip_api_v1_suffix(std::string_view url);

// Brings `base_url` and `server_url` into that form and stores the row when one changed;
// failures are ignored.
void normalize_stored_server_urls(const database::DataStore& store);

// What `register_device` writes into the configuration.
struct DeviceRegistration {
  std::string device_name;
  std::string server_url;
  std::string company_name;
};

// Every save moves the process-wide configuration generation on, so the command contexts'
// caches refill on their next read.

// The stored record, created from the defaults when missing.
types::Result<DeviceConfigEntity> get_device_config(const database::DataStore& store);
// Saves the record as sent, except that a secret sent as the mask, null or not at all keeps
// its stored value while its address stays (`device_token` with `server_url`, `csms_api_key`
// with `csms_url`, compared without trailing "/" or "/api/v1"); with a moved address it is
// cleared, to be entered again. A server or charging-service address sent back as it was shown,
// its password masked, keeps the stored password.
types::Result<DeviceConfigEntity> update_device_config(const database::DataStore& store, DeviceConfigEntity config);
// Sets the three registration fields and `is_registered`; the rest stays, but for the device
// token, which a moved `server_url` clears. The stored address sent back as it was shown, its
// password masked, keeps the stored password.
types::Result<DeviceConfigEntity> register_device(const database::DataStore& store, DeviceRegistration registration);
// Sets `last_sync_at` to `now`.
types::Result<DeviceConfigEntity> update_last_sync(const database::DataStore& store, types::UtcTime now);

// The built-in print templates, as the repository keeps them: the label template, and the 58 mm
// and 80 mm receipt templates in that order.
std::string default_label_template();
std::vector<std::string> default_receipt_templates();

}  // namespace dorvant::usecases
