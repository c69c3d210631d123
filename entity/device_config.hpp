#pragma once
// Table `device_config`. The till's own configuration: one row, keyed "singleton". The user
// information of `server_url`, `base_url` and `csms_url` ("user:secret" of
// "https://user:secret@host") is kept apart from them, sealed, in `server_url_credentials`,
// `base_url_credentials` and `csms_url_credentials`.

#include "entity/active_model.hpp"

namespace dorvant::entity::device_config {

#define DORVANT_DEVICE_CONFIG_COLUMNS(C) \
  C(id, Text)                            \
  C(device_uuid, UniqueText)             \
  C(device_id, OptUniqueText)            \
  C(device_name, Text)                   \
  C(device_token, OptText)               \
  C(server_url, OptText)                 \
  C(company_name, OptText)               \
  C(company_tax_code, OptText)           \
  C(company_address, OptText)            \
  C(station_name, OptText)               \
  C(shop_name, OptText)                  \
  C(last_sync_at, OptText)               \
  C(is_registered, Bool)                 \
  C(created_at, Text)                    \
  C(updated_at, Text)                    \
  C(company_phone, OptText)              \
  C(company_email, OptText)              \
  C(company_website, OptText)            \
  C(receipt_footer, OptLongText)         \
  C(receipt_template58mm, OptLongText)   \
  C(receipt_template80mm, OptLongText)   \
  C(qr_code_url, OptText)                \
  C(logo_path, OptText)                  \
  C(label_template, OptLongText)         \
  C(company_id, OptText)                 \
  C(department_id, OptText)              \
  C(department_name, OptText)            \
  C(csms_enabled, Bool)                  \
  C(csms_url, OptText)                   \
  C(csms_api_key, OptText)               \
  C(base_url, OptText)                   \
  C(income_price_edit_allowed, Bool)     \
  C(income_backdate_allowed, Bool)       \
  C(income_backdate_max_days, I32)       \
  C(server_url_credentials, OptText)     \
  C(base_url_credentials, OptText)       \
  C(csms_url_credentials, OptText)
DORVANT_ENTITY(device_config, DORVANT_DEVICE_CONFIG_COLUMNS, natural_key, Column::id)
#undef DORVANT_DEVICE_CONFIG_COLUMNS

}  // namespace dorvant::entity::device_config
