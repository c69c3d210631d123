#include "records/device_config_entity.hpp"

namespace dorvant::records {

std::string serialize_device_config_entity(const DeviceConfigEntity& config) { return types::write_json(config); }

types::JsonResult<DeviceConfigEntity> deserialize_device_config_entity(const types::Json& value) {
  return types::read_json_value<DeviceConfigEntity>(value);
}

DeviceConfigEntity masked_device_config(DeviceConfigEntity config) {
  for (auto* secret : {&config.device_token, &config.csms_api_key}) {
    if (*secret) *secret = std::string(kSecretMask);
  }
  return config;
}

}  // namespace dorvant::records
