/*
 * Forwards the settings interface to the device configuration repository, using the store the
 * constructor was given; nothing is cached here, and results and errors pass through unchanged.
 */
#include "usecases/settings/stored_device_settings.hpp"

#include "repositories/settings/device_config_repository.hpp"

namespace dorvant::usecases {

types::Result<records::DeviceConfigEntity> StoredDeviceSettings::load() const {
  return repositories::load_device_config(*store_);
}

types::Result<records::DeviceConfigEntity> StoredDeviceSettings::save(const records::DeviceConfigEntity& config) const {
  return repositories::save_device_config(*store_, config);
}

void StoredDeviceSettings::note_changed() const { repositories::note_device_config_changed(); }

}  // namespace dorvant::usecases
