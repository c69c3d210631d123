#pragma once
// The charging service's API keys: the list (prefixes only), a new key (the one reply that holds
// a key's whole text) and the revocation. One request each, without retry.
//
//   auto created = csms::create_api_key(client, {"Till 2", {"read"}, 365});

#include <expected>
#include <string_view>
#include <vector>

#include "peers/csms/csms_pricing.hpp"
#include "records/csms_records.hpp"

namespace dorvant::csms {

class CsmsClient;

[[nodiscard]] std::expected<records::ApiResponse<std::vector<records::CsmsApiKey>>, CsmsError> list_api_keys(
    const CsmsClient& client);
[[nodiscard]] std::expected<records::ApiResponse<records::CsmsCreatedApiKeyResponse>, CsmsError> create_api_key(
    const CsmsClient& client, const records::CsmsCreateApiKeyRequest& request);
// DELETE /api/v1/api-keys/<id>: any 2xx is success, its body not read.
[[nodiscard]] std::expected<void, CsmsError> revoke_api_key(const CsmsClient& client, std::string_view id);

}  // namespace dorvant::csms
