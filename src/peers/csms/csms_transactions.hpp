#pragma once
// The charging service's session list: GET <base>/api/v1/transactions?page=<p>&limit=<n> under
// the Authorization header, answered with {items, total, page, limit, total_pages}. Only the
// sessions' id, stopped_at and energy_consumed_wh are read.
//
//   auto client = csms::make_http_transactions_client({"http://127.0.0.1:8080", "key"});
//   auto page = client->list_transactions(1, 100);

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/csms/csms_pricing.hpp"

namespace dorvant::csms {

struct CsmsTransaction {
  std::int32_t id = 0;
  std::optional<std::string> stopped_at;  // absent while the session runs
  std::optional<std::int32_t> energy_consumed_wh;
};

// The items of a page body; "Failed to parse response: <why>" for a body that is not one.
std::expected<std::vector<CsmsTransaction>, CsmsError> read_transactions_page(std::string_view body);

class TransactionsClient {
 public:
  virtual ~TransactionsClient() = default;
  [[nodiscard]] virtual std::expected<std::vector<CsmsTransaction>, CsmsError> list_transactions(
      std::uint32_t page, std::uint32_t limit) const = 0;
};

// The service over HTTP(S) (libcurl): 401/403 → "Authentication failed — check API key"; another
// non-2xx → the body's "error" text or "HTTP <status>"; no connection → "Connection refused —
// CSMS server not reachable at <base>".
std::unique_ptr<TransactionsClient> make_http_transactions_client(CsmsEndpoint endpoint);

}  // namespace dorvant::csms
