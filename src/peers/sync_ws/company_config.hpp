#pragma once
// The company profile of the paired till, fetched over HTTPS from the sync server
// ("{base}/companies/me" with the device key, 15 s a request) and written into the device
// configuration, its logo saved as "logos/<company id>_v<version>.<png|jpg|bin>" in the data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "peers/sync_ws/ws_channel.hpp"

namespace dorvant::sync {
class DeviceSettings;
}

namespace dorvant::sync_ws {

struct CompanyMeResponse {
  std::string id;
  std::string name;
  std::string tax_code;
  std::string address;
  std::string phone;
  std::string email;
  std::string website;
  bool has_logo_data = false;
  std::string logo_content_type;
  std::string receipt_footer;
  std::string receipt_template_58mm;
  std::string receipt_template_80mm;
  std::string label_template;
  std::string qr_code_url;
  std::string default_csms_url;
  std::string default_csms_api_key;
  std::int32_t version = 0;
  bool income_price_edit_allowed = false;
  bool income_backdate_allowed = false;
  std::int32_t income_backdate_max_days = 7;
};

// "wss://h/api/v1/ws/sync" → "https://h/api/v1": scheme back to http(s), trailing "/" and every
// trailing "/ws/sync" removed.
std::string http_base_from_ws_url(std::string_view ws_url);

// "png", "jpg" or "bin" for a content type (exact comparison).
std::string_view logo_extension(std::string_view content_type);

// Fetches the profile (and its logo when it has one) and stores it; an error text on failure.
// TLS follows the WebSocket options (certificates verified, an extra CA, plain http only to
// loopback unless allowed).
[[nodiscard]] types::Result<void> pull_company_config(std::string_view ws_url, std::string_view api_key,
                                                      const sync::DeviceSettings& settings,
                                                      const std::filesystem::path& data_dir,
                                                      const WsClientOptions& options);

}  // namespace dorvant::sync_ws
