#include "peers/csms/csms_api_keys.hpp"

#include <string>

#include "peers/csms/csms_client.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::csms {

std::expected<records::ApiResponse<std::vector<records::CsmsApiKey>>, CsmsError> list_api_keys(
    const CsmsClient& client) {
  return client.get<records::ApiResponse<std::vector<records::CsmsApiKey>>>("/api/v1/api-keys");
}

std::expected<records::ApiResponse<records::CsmsCreatedApiKeyResponse>, CsmsError> create_api_key(
    const CsmsClient& client, const records::CsmsCreateApiKeyRequest& request) {
  return client.post<records::ApiResponse<records::CsmsCreatedApiKeyResponse>>("/api/v1/api-keys",
                                                                               types::write_json(request));
}

std::expected<void, CsmsError> revoke_api_key(const CsmsClient& client, std::string_view id) {
  return client.remove("/api/v1/api-keys/" + path_segment(id));
}

}  // namespace dorvant::csms
