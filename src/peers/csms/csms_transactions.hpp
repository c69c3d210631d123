#pragma once
// The charging service's sessions as the close of an order and the session recovery read them:
// the list, GET <base>/api/v1/transactions?page=<p>&limit=<n> under the Authorization header,
// answered with the bare page {items, total, page, limit, total_pages}; the transaction running on
// one connector (GET .../charge-points/<id>/transactions/active?connector_id=<n>, data or null);
// and one charge point with its connectors' status (GET .../charge-points/<id>).
//
//   auto client = csms::make_http_transactions_client({"http://127.0.0.1:8080", "key"});
//   auto page = client->list_transactions(1, 100);

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "peers/csms/csms_pricing.hpp"
#include "records/csms_records.hpp"

namespace dorvant::csms {

using TransactionsPage = records::PaginatedResponse<records::CsmsTransaction>;

class TransactionsClient {
 public:
  virtual ~TransactionsClient() = default;
  [[nodiscard]] virtual std::expected<TransactionsPage, CsmsError> list_transactions(std::uint32_t page,
                                                                                     std::uint32_t limit) const = 0;
  [[nodiscard]] virtual std::expected<records::ApiResponse<records::CsmsTransaction>, CsmsError> connector_transaction(
      std::string_view charge_point, std::uint32_t connector) const = 0;
  [[nodiscard]] virtual std::expected<records::ApiResponse<records::CsmsChargePoint>, CsmsError> charge_point(
      std::string_view charge_point) const = 0;
};

// The service over HTTP(S) (the REST client of csms_client.hpp).
std::unique_ptr<TransactionsClient> make_http_transactions_client(CsmsEndpoint endpoint);

class CsmsClient;

// GET /api/v1/charge-points/<id>/transactions/stats: the counts and energy of one charge point.
[[nodiscard]] std::expected<records::ApiResponse<records::CsmsTransactionStats>, CsmsError>
charge_point_transaction_stats(const CsmsClient& client, std::string_view charge_point);
// GET /api/v1/charge-points/<id>/transactions/active: the transactions running on it.
[[nodiscard]] std::expected<records::ApiResponse<std::vector<records::CsmsTransaction>>, CsmsError>
charge_point_active_transactions(const CsmsClient& client, std::string_view charge_point);

}  // namespace dorvant::csms
