#pragma once
// The device configuration as the central server's peers read and write it: the pairing routes,
// the auto-claim poller, the company download and the sync engine keep the till's credentials
// and company profile in it. The peers never read the row themselves: the start-up and the
// commands hand them this interface, which the settings use case implements over the stored row
// (usecases/settings/stored_device_settings.hpp).

#include <string_view>

#include "records/device_config_entity.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::sync {

// The central server a new till talks to until it is told otherwise.
inline constexpr std::string_view kDefaultBaseUrl = "https://cloud.dorvant.app";

class DeviceSettings {
 public:
  virtual ~DeviceSettings() = default;
  // The whole record, its secrets opened (created from the defaults when missing).
  [[nodiscard]] virtual types::Result<records::DeviceConfigEntity> load() const = 0;
  // Writes every field of the record (its secrets sealed anew); the record as stored.
  [[nodiscard]] virtual types::Result<records::DeviceConfigEntity> save(
      const records::DeviceConfigEntity& config) const = 0;
  // Tells the readers that keep a copy of the record that a statement of its own changed the row
  // (the factory reset).
  virtual void note_changed() const = 0;
};

}  // namespace dorvant::sync
