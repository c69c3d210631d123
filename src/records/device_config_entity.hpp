#pragma once
// The device configuration as the core and the front end see it: the `device_config` row
// without its stamps, the two secrets in clear. Read from an object by key or from an array by
// position (29 elements at least; the three income settings may be left off the end).

#include <cstdint>
#include <optional>
#include <string>

#include "shared/types/json.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

struct DeviceConfigEntity {
  std::string id;
  std::string device_uuid;
  std::optional<std::string> device_id;
  std::string device_name;
  std::optional<std::string> device_token;
  std::optional<std::string> server_url;
  std::optional<std::string> company_name;
  std::optional<std::string> company_tax_code;
  std::optional<std::string> company_address;
  std::optional<std::string> company_phone;
  std::optional<std::string> company_email;
  std::optional<std::string> company_website;
  std::optional<std::string> station_name;
  std::optional<std::string> shop_name;
  std::optional<std::string> receipt_footer;
  std::optional<std::string> receipt_template_58mm;
  std::optional<std::string> receipt_template_80mm;
  std::optional<std::string> label_template;
  std::optional<std::string> qr_code_url;
  std::optional<std::string> logo_path;
  std::optional<std::string> last_sync_at;
  bool is_registered = false;
  std::optional<std::string> company_id;
  std::optional<std::string> department_id;
  std::optional<std::string> department_name;
  bool csms_enabled = false;
  std::optional<std::string> csms_url;
  std::optional<std::string> csms_api_key;
  std::optional<std::string> base_url;
  bool income_price_edit_allowed = false;
  bool income_backdate_allowed = false;
  std::int32_t income_backdate_max_days = 7;

  friend bool operator==(const DeviceConfigEntity&, const DeviceConfigEntity&) = default;
};
DORVANT_RECORD_FIELDS(DeviceConfigEntity, DORVANT_FIELD(id), DORVANT_FIELD(device_uuid), DORVANT_FIELD(device_id),
                      DORVANT_FIELD(device_name), DORVANT_FIELD(device_token).secret(),
                      DORVANT_FIELD(server_url).secret(types::SecretMask::UrlPassword), DORVANT_FIELD(company_name),
                      DORVANT_FIELD(company_tax_code), DORVANT_FIELD(company_address), DORVANT_FIELD(company_phone),
                      DORVANT_FIELD(company_email), DORVANT_FIELD(company_website), DORVANT_FIELD(station_name),
                      DORVANT_FIELD(shop_name), DORVANT_FIELD(receipt_footer), DORVANT_FIELD(receipt_template_58mm),
                      DORVANT_FIELD(receipt_template_80mm), DORVANT_FIELD(label_template), DORVANT_FIELD(qr_code_url),
                      DORVANT_FIELD(logo_path), DORVANT_FIELD(last_sync_at), DORVANT_FIELD(is_registered),
                      DORVANT_FIELD(company_id), DORVANT_FIELD(department_id), DORVANT_FIELD(department_name),
                      DORVANT_FIELD(csms_enabled), DORVANT_FIELD(csms_url).secret(types::SecretMask::UrlPassword),
                      DORVANT_FIELD(csms_api_key).secret(),
                      DORVANT_FIELD(base_url).secret(types::SecretMask::UrlPassword),
                      DORVANT_FIELD(income_price_edit_allowed).with_default(),
                      DORVANT_FIELD(income_backdate_allowed).with_default(),
                      DORVANT_FIELD(income_backdate_max_days).with_default())

// What the sale's commands read of the configuration on every call: the ids that stamp the
// device's rows and the three income settings, without the long texts and the secrets.
struct DeviceConfigBrief {
  std::string device_uuid;
  std::optional<std::string> device_id;
  bool income_price_edit_allowed = false;
  bool income_backdate_allowed = false;
  std::int32_t income_backdate_max_days = 7;

  friend bool operator==(const DeviceConfigBrief&, const DeviceConfigBrief&) = default;
};

// The written form: all 32 members in declared order, compact.
std::string serialize_device_config_entity(const DeviceConfigEntity& config);
// A record from a parsed value: an object by key, an array by position.
[[nodiscard]] types::JsonResult<DeviceConfigEntity> deserialize_device_config_entity(const types::Json& value);

// The fixed text that stands for a set secret in every reply and event.
inline constexpr std::string_view kSecretMask = "********";
// The record as replies carry it: each set secret replaced by the mask, and a password written
// into a server or charging-service URL masked (types::url_for_display).
DeviceConfigEntity masked_device_config(DeviceConfigEntity config);

}  // namespace dorvant::records

// The codecs of these records are compiled once, in device_config_entity.cpp.
DORVANT_RECORD_CODEC(dorvant::records::DeviceConfigEntity);
