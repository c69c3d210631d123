/*
 * Sends a connector's price to the charging service as one HTTP PUT and reports how it ended.
 * HttpPricingClient builds the URL and the body, lets libcurl gather the answer's body and reason
 * phrase through two callbacks, then sorts the outcome: no answer, a non-2xx status (worded by
 * status_error), an unreadable envelope, or success. A call makes and frees its own curl handle,
 * so concurrent calls have only the endpoint in common, which stays unchanged after construction.
 */
#include "peers/csms/csms_pricing.hpp"

#include <curl/curl.h>

#include <mutex>

#include "shared/logging/logging.hpp"
#include "shared/types/http_status.hpp"
#include "shared/types/json.hpp"

namespace dorvant::csms {

namespace {

constexpr std::string_view kTarget = "dorvant_lib::csms";

// libcurl may deliver the body in several pieces, so each is appended. Returning less than size *
// count would make it end the transfer with a write error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not Found").
std::size_t read_status_line(char* data, std::size_t size, std::size_t count, void* out) {
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    auto reason = line;
    // Drops two blank-separated fields, the protocol and the code: "HTTP/1.1 404 Not Found"
    // becomes "404 Not Found", then "Not Found". A line with fewer blanks leaves an empty reason.
    for (int field = 0; field < 2; ++field) {
      const auto blank = reason.find(' ');
      reason = blank == std::string_view::npos ? std::string_view() : reason.substr(blank + 1);
    }
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
    *static_cast<std::string*>(out) = std::string(reason);
  }
  return size * count;
}

// curl_global_init has to come before the first curl_easy_init, so the client's constructor calls
// this; the once flag keeps several clients from repeating it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The service's envelope {success, data, error}: an object whose `success` is a boolean.
std::expected<void, std::string> read_envelope(std::string_view body) {
  auto json = types::parse_json(body);
  if (!json) return std::unexpected(json.error().message);
  const auto* object = json->as_object();
  if (!object) return std::unexpected("invalid type: expected the response envelope object");
  const auto* success = json->find("success");
  if (!success || !success->as_bool()) return std::unexpected("missing field `success`");
  return {};
}

class HttpPricingClient final : public PricingClient {
 public:
  explicit HttpPricingClient(CsmsEndpoint endpoint) : endpoint_(std::move(endpoint)) { init_curl_once(); }

  std::expected<void, CsmsError> update_connector_pricing(std::string_view charge_point, std::uint32_t connector,
                                                          const ConnectorPricing& pricing) const override {
    const auto url = pricing_url(endpoint_.base_url, charge_point, connector);
    const auto body = pricing_body(pricing);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(CsmsError{CsmsError::Kind::Request, "HTTP request failed: cannot start"});
    std::string answer;
    std::string reason;
    curl_slist* raw_headers = nullptr;
    raw_headers = curl_slist_append(raw_headers, ("Authorization: " + endpoint_.authorization).c_str());
    raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for the
    // go-ahead before the body.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers, curl_slist_free_all);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    // libcurl keeps this pointer without copying the text, so `body` has to live until
    // curl_easy_perform returns. Setting it selects POST; CUSTOMREQUEST above replaces only the
    // method word with PUT.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, endpoint_.timeout_seconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, read_status_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reason);
    const CURLcode done = curl_easy_perform(c);
    // Only a failed connect gets this kind. A host name that does not resolve, or a timeout, ends
    // as Request with libcurl's own text.
    if (done == CURLE_COULDNT_CONNECT)
      return std::unexpected(CsmsError{CsmsError::Kind::ConnectionRefused,
                                       "Connection refused — CSMS server not reachable at " + endpoint_.base_url});
    if (done != CURLE_OK)
      return std::unexpected(
          CsmsError{CsmsError::Kind::Request, std::string("HTTP request failed: ") + curl_easy_strerror(done)});
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      // For 401 and 403 the body appears neither here nor in the error, as status_error gives both
      // a fixed text.
      if (status != 401 && status != 403) logging::logger(kTarget)->error("CSMS API error ({}): {}", status, answer);
      return std::unexpected(status_error(status, reason, answer));
    }
    if (auto read = read_envelope(answer); !read)
      return std::unexpected(CsmsError{CsmsError::Kind::Parse, "Failed to parse response: " + read.error()});
    return {};
  }

 private:
  CsmsEndpoint endpoint_;
};

}  // namespace

std::unique_ptr<PricingClient> make_http_pricing_client(CsmsEndpoint endpoint) {
  return std::make_unique<HttpPricingClient>(std::move(endpoint));
}

// Both values need no JSON escaping: an integer and a fixed currency. A price of 150000 gives
// {"price_per_kwh":150000,"currency":"UZS"}.
std::string pricing_body(const ConnectorPricing& pricing) {
  return "{\"price_per_kwh\":" + std::to_string(pricing.price_per_kwh) + ",\"currency\":\"UZS\"}";
}

std::string pricing_url(std::string_view base_url, std::string_view charge_point, std::uint32_t connector) {
  std::string url(base_url);
  url += "/api/v1/charge-points/";
  url += charge_point;
  url += "/connectors/";
  url += std::to_string(connector);
  url += "/pricing";
  return url;
}

CsmsError status_error(long status, std::string_view reason, std::string_view body) {
  if (status == 401 || status == 403) return {CsmsError::Kind::Unauthorized, "Authentication failed — check API key"};
  // A body that is no JSON object, or whose `error` is missing or not a string, falls through to
  // the status text below.
  if (auto json = types::parse_json(body); json && json->as_object()) {
    if (const auto* error = json->find("error"); error && error->as_string())
      return {CsmsError::Kind::Api, *error->as_string()};
  }
  // The reason the server sent is used only when the lookup knows none for the code; HTTP/2
  // answers carry no reason phrase at all.
  const auto canonical = types::common_http_reason_phrase(status);
  return {CsmsError::Kind::Api,
          "HTTP " + std::to_string(status) + " " + std::string(canonical.empty() ? reason : canonical)};
}

}  // namespace dorvant::csms
