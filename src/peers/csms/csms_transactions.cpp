#include "peers/csms/csms_transactions.hpp"

#include "peers/csms/csms_client.hpp"

namespace dorvant::csms {

std::unique_ptr<TransactionsClient> make_http_transactions_client(CsmsEndpoint endpoint) {
  return std::make_unique<CsmsClient>(
      CsmsClient::with_authorization(endpoint.base_url, std::move(endpoint.authorization)));
}

}  // namespace dorvant::csms
