#pragma once
// The single `device_config` row, keyed "singleton": read as a record with its two secrets
// opened (created from the defaults when missing), and written back whole with them sealed.
// The user information of `server_url`, `base_url` and `csms_url` ("https://user:secret@host") is
// a secret too: the row keeps each URL without it and the information sealed in a column of its
// own (url_credentials.hpp); the record has the URLs whole again, and only the replies and logs
// mask them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "entity/device_config.hpp"
#include "database/data_store.hpp"
#include "records/device_config_entity.hpp"
#include "shared/types/app_error.hpp"
#include "sync/device_settings.hpp"

namespace dorvant::repositories {

using records::DeviceConfigEntity;

inline constexpr std::string_view kDeviceConfigKey = "singleton";
// The server a new row names (the peers fall back on it too).
using sync::kDefaultBaseUrl;

// The row as stored, read by its key, or created from the defaults; secrets opened.
types::Result<DeviceConfigEntity> load_device_config(const database::DataStore& store);
// The same row's device ids and income settings alone (created from the defaults when
// missing): no long text is read and no secret opened.
types::Result<records::DeviceConfigBrief> load_device_config_brief(const database::DataStore& store);
// Those fields of a whole record.
records::DeviceConfigBrief device_config_brief(const DeviceConfigEntity& config);
// The names the device goes by towards the accounting system: its own, its company's and its
// department's.
struct DeviceSourceNames {
  std::string device_uuid;
  std::string device_name;
  std::optional<std::string> device_id;
  std::optional<std::string> company_id;
  std::optional<std::string> company_name;
  std::optional<std::string> company_tax_code;
  std::optional<std::string> department_id;
  std::optional<std::string> department_name;

  friend bool operator==(const DeviceSourceNames&, const DeviceSourceNames&) = default;
};
// Those of the same row alone (created from the defaults when missing): no secret opened.
types::Result<DeviceSourceNames> load_device_source_names(const database::DataStore& store);
// Writes every column from the record (secrets sealed anew); the record as stored, opened.
types::Result<DeviceConfigEntity> save_device_config(const database::DataStore& store,
                                                     const DeviceConfigEntity& config);

// The record of a row, the secrets as stored, the stamps and the URLs' sealed user information
// dropped.
DeviceConfigEntity device_config_from_model(entity::device_config::Model row);
// The default record; a new `device_uuid` each call.
DeviceConfigEntity default_device_config();

// Moves on with every saved configuration, process-wide; caches compare against it.
std::uint64_t device_config_generation();
// Moves the generation on after the row was written by a statement of its own (the reset).
void note_device_config_changed();

}  // namespace dorvant::repositories
