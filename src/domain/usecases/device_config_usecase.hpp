#pragma once
// The device configuration's use cases: the configuration commands' work and the start-up's
// normalisation of the stored server URLs.

#include <string>
#include <string_view>

#include "domain/records/device_config_entity.hpp"
#include "shared/ctx/command_context.hpp"

namespace dorvant::usecases {

using records::DeviceConfigEntity;

// Trailing "/" removed, then every trailing "/api/v1", then trailing "/" again.
std::string strip_api_v1_suffix(std::string_view url);

// Brings `base_url` and `server_url` into that form and stores the row when one changed;
// failures are ignored.
void normalize_stored_server_urls(const database::DataStore& store);

types::Result<DeviceConfigEntity> get_device_config(const ctx::CommandContext& ctx);
// Saves the record as sent, except that a secret sent as the mask, null or not at all keeps
// its stored value.
types::Result<DeviceConfigEntity> update_device_config(const ctx::CommandContext& ctx, DeviceConfigEntity config);
types::Result<DeviceConfigEntity> register_device(const ctx::CommandContext& ctx, std::string device_name,
                                                  std::string server_url, std::string company_name);
types::Result<DeviceConfigEntity> update_last_sync(const ctx::CommandContext& ctx);

}  // namespace dorvant::usecases
