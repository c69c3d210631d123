#pragma once
// The charging service's REST client (libcurl). A client is an immutable value: the service's
// base URL (trailing "/" removed) and the whole Authorization value (an API key as it is, or
// "Bearer " and a JWT). Copies share one HTTP session (its connection cache), so callers copy
// the client out of its slot and send without holding any lock.
//
//   auto client = csms::CsmsClient::with_api_key("https://csms.example/", key);
//   auto points = client.get<records::ApiResponse<std::vector<records::CsmsChargePoint>>>(
//       "/api/v1/charge-points");
//   if (!points) log(points.error().display());
//
// Every request has a total time limit (10 s unless the client is made with another); certificates are verified; plain
// http:// goes only to a loopback host (or anywhere when DORVANT_ALLOW_PLAIN_HTTP=1). The reply check: 401 and 403 give
// Unauthorized (the body is not read); another status outside 2xx logs "CSMS API error (<status>): <body>" and gives
// Api with the body's "error" text or "HTTP <status>"; a 2xx body is read as the expected record, "Failed to parse
// response: <why>" when it is not one. Only post_with_retry repeats (Unauthorized and an answer end it at once). A path
// with an empty segment (an empty id, which would address the collection instead of one item) is refused before any
// request, and not tried again: Request "HTTP request failed: the charge point id is empty; nothing was sent"
// ("the ID tag", "the API key id", else "the id").

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peers/csms/csms_pricing.hpp"
#include "peers/csms/csms_transactions.hpp"
#include "records/csms_records.hpp"
#include "records/ev_records.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::csms {

template <class T>
using CsmsResult = std::expected<T, CsmsError>;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The total time one request may take.
inline constexpr std::chrono::milliseconds kCsmsRequestLimit{10'000};

// What the attempts of a repeated POST left unknown: true when one of them may have been carried
// out by the service although the till read no answer to it (a time-out or another failure of the
// exchange, a 5xx answer without the service's own error text, a 2xx answer that is not the
// expected record). A refused connection, a 4xx answer, a 5xx the service words itself and a path
// refused before sending were plainly not carried out.
struct RetryTrace {
  bool outcome_unknown = false;
};

// One exchange as it came back: the status and the body.
struct CsmsHttpReply {
  long status = 0;
  std::string body;
};

// "404 Not Found"; a code without a standard phrase: "599 <unknown status code>".
std::string csms_status_text(long status);

// `text` as one path segment: every byte but the RFC 3986 unreserved ones as %XX, and the dots of
// "." and ".." as %2E too, so no id leaves its segment.
std::string path_segment(std::string_view text);

// "http://" → "ws://", "https://" → "wss://", then "/api/v1/notifications/ws" appended.
std::string csms_ws_url(std::string_view base_url);

class CsmsHttpSession;

class CsmsClient final : public PricingClient, public TransactionsClient {
 public:
  static CsmsClient with_api_key(std::string_view base_url, std::string api_key);
  static CsmsClient with_jwt(std::string_view base_url, std::string_view jwt);
  // A client whose Authorization value is given whole (the price push's endpoint).
  static CsmsClient with_authorization(std::string_view base_url, std::string authorization);

  // The same client (the same session) whose requests may take at most `limit` each.
  CsmsClient with_request_limit(std::chrono::milliseconds limit) const;

  const std::string& base_url() const { return base_url_; }
  // base_url immediately followed by `path`.
  std::string endpoint_url(std::string_view path) const { return base_url_ + std::string(path); }
  // The Authorization value; empty when it holds a control character other than tab.
  std::string auth_header_value() const;

  // ---- Request forms: the reply checked and read as T ----

  template <types::JsonField T>
  CsmsResult<T> get(std::string_view path, const QueryPairs& query = {}) const {
    return decode<T>(exchange("GET", path, query, std::nullopt));
  }
  template <types::JsonField T>
  CsmsResult<T> post(std::string_view path, const std::optional<std::string>& json_body = std::nullopt) const {
    return decode<T>(exchange("POST", path, {}, json_body));
  }
  template <types::JsonField T>
  CsmsResult<T> put(std::string_view path, const std::string& json_body) const {
    return decode<T>(exchange("PUT", path, {}, json_body));
  }
  // DELETE: any 2xx is success and its body is not read ("CSMS DELETE error (...)" otherwise).
  CsmsResult<void> remove(std::string_view path) const;

  // POST of a JSON body answered with ApiResponse<CommandResponse>, at most max_retries + 1 times:
  // before attempt n (n ≥ 1) "Retrying <path> (attempt n+1/max+1)" and a wait of 500 ms × 2^(n−1).
  // `trace`, when given, learns whether an attempt's outcome stayed unknown.
  CsmsResult<records::ApiResponse<records::CommandResponse>> post_with_retry(std::string_view path,
                                                                             const std::string& json_body,
                                                                             std::uint32_t max_retries,
                                                                             types::Sleeper& sleeper,
                                                                             RetryTrace* trace = nullptr) const;

  // ---- Operations the rules use ----

  // GET "/health", without Authorization; the bare health record.
  CsmsResult<records::CsmsHealthResponse> health() const;
  CsmsResult<records::ApiResponse<std::vector<records::CsmsChargePoint>>> list_charge_points() const;
  CsmsResult<records::ApiResponse<records::CsmsChargePoint>> get_charge_point(std::string_view id) const;
  // GET "/api/v1/transactions?page=<p>&limit=<n>", the bare page.
  CsmsResult<records::PaginatedResponse<records::CsmsTransaction>> transactions_page(std::uint64_t page,
                                                                                     std::uint64_t limit) const;
  // The running transaction of one connector (data may be null).
  CsmsResult<records::ApiResponse<records::CsmsTransaction>> active_transaction(std::string_view charge_point,
                                                                                std::uint32_t connector) const;
  // Remote start and stop, three attempts at most.
  CsmsResult<records::ApiResponse<records::CommandResponse>> remote_start(
      std::string_view charge_point, const records::CsmsRemoteStartRequest& request, types::Sleeper& sleeper,
      RetryTrace* trace = nullptr) const;
  CsmsResult<records::ApiResponse<records::CommandResponse>> remote_stop(std::string_view charge_point,
                                                                         std::int32_t transaction_id,
                                                                         types::Sleeper& sleeper) const;
  CsmsResult<records::ApiResponse<records::CommandResponse>> force_stop(std::int32_t transaction_id) const;

  // ---- The price push and the close of an order ----

  [[nodiscard]] std::expected<void, CsmsError> update_connector_pricing(std::string_view charge_point,
                                                                        std::uint32_t connector,
                                                                        const ConnectorPricing& pricing) const override;
  [[nodiscard]] std::expected<TransactionsPage, CsmsError> list_transactions(std::uint32_t page,
                                                                             std::uint32_t limit) const override;
  [[nodiscard]] std::expected<records::ApiResponse<records::CsmsTransaction>, CsmsError> connector_transaction(
      std::string_view charge_point, std::uint32_t connector) const override {
    return active_transaction(charge_point, connector);
  }
  [[nodiscard]] std::expected<records::ApiResponse<records::CsmsChargePoint>, CsmsError> charge_point(
      std::string_view charge_point) const override {
    return get_charge_point(charge_point);
  }

 private:
  CsmsClient(std::string base_url, std::string auth);

  // One request (`auth`: with the Authorization header); the reply, or the transport's error.
  CsmsResult<CsmsHttpReply> exchange(std::string_view method, std::string_view path, const QueryPairs& query,
                                     const std::optional<std::string>& json_body, bool auth = true) const;
  // The reply check of everything but the body: 401/403, another non-2xx status (logged).
  static std::optional<CsmsError> status_failure(const CsmsHttpReply& reply, std::string_view log_head);

  template <types::JsonField T>
  static CsmsResult<T> decode(CsmsResult<CsmsHttpReply> reply) {
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (auto failed = status_failure(*reply, "CSMS API error")) return std::unexpected(std::move(*failed));
    auto read = types::read_json_text<T>(reply->body);
    if (!read)
      return std::unexpected(CsmsError{CsmsError::Kind::Parse, "Failed to parse response: " + read.error().message});
    return std::move(*read);
  }

  std::string base_url_;
  std::string auth_;
  std::chrono::milliseconds limit_ = kCsmsRequestLimit;
  std::shared_ptr<CsmsHttpSession> session_;
};

// The service's URL without its trailing "/" characters.
std::string trim_trailing_slashes(std::string_view url);

// The connection probe: "/health" (no credentials), then the charge-point list (the key). Never
// fails: the outcome is in the status, with `last_check` the given local time text.
records::CsmsConnectionStatus probe_csms_connection(const CsmsClient& client, std::string last_check);

// POST <url without trailing "/">/api/v1/auth/login with {username, password}. Never fails:
// every outcome is the result, with a Russian text in `error`.
records::CsmsLoginResult login_with_password(std::string_view csms_url, const std::string& username,
                                             const std::string& password);

// The computer's DNS host name, "unknown" when it cannot be read.
std::string csms_host_name();

}  // namespace dorvant::csms
