/*
 * Makes the transactions client and reads one charge point's transaction figures and running
 * transactions, leaving the HTTP work and the decoding to CsmsClient::get.
 */
#include "peers/csms/csms_transactions.hpp"

#include "peers/csms/csms_client.hpp"

namespace dorvant::csms {

std::unique_ptr<TransactionsClient> make_http_transactions_client(CsmsEndpoint endpoint) {
  return std::make_unique<CsmsClient>(
      CsmsClient::with_authorization(endpoint.base_url, std::move(endpoint.authorization)));
}

std::expected<records::ApiResponse<records::CsmsTransactionStats>, CsmsError> charge_point_transaction_stats(
    const CsmsClient& client, std::string_view charge_point) {
  // The id goes through path_segment before it is joined into the path, where a raw '/' would
  // split it into two segments.
  return client.get<records::ApiResponse<records::CsmsTransactionStats>>(
      "/api/v1/charge-points/" + path_segment(charge_point) + "/transactions/stats");
}

std::expected<records::ApiResponse<std::vector<records::CsmsTransaction>>, CsmsError> charge_point_active_transactions(
    const CsmsClient& client, std::string_view charge_point) {
  return client.get<records::ApiResponse<std::vector<records::CsmsTransaction>>>(
      "/api/v1/charge-points/" + path_segment(charge_point) + "/transactions/active");
}

}  // namespace dorvant::csms
