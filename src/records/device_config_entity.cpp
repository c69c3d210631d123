/*
 * Converts the device configuration to and from JSON through its record codec, and makes the
 * masked copy for replies.
 */
#include "records/device_config_entity.hpp"

#include "shared/types/url_text.hpp"

namespace dorvant::records {

std::string serialize_device_config_entity(const DeviceConfigEntity& config) { return types::write_json(config); }

types::JsonResult<DeviceConfigEntity> deserialize_device_config_entity(const types::Json& value) {
  return types::read_json_value<DeviceConfigEntity>(value);
}

// Works on its own copy, so the caller's record keeps the clear secrets. Never store the result,
// or the mask would replace them.
DeviceConfigEntity masked_device_config(DeviceConfigEntity config) {
  for (auto* secret : {&config.device_token, &config.csms_api_key}) {
    // None stays none, but a set empty text is masked too.
    if (*secret) *secret = std::string(kSecretMask);
  }
  for (auto* url : {&config.server_url, &config.base_url, &config.csms_url}) {
    if (*url) *url = types::url_for_display(**url);
  }
  return config;
}

}  // namespace dorvant::records

// Each record of device_config_entity.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DeviceConfigEntity);
