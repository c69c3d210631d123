#include "peers/csms/csms_transactions.hpp"

#include <curl/curl.h>

#include <mutex>

#include "shared/logging/logging.hpp"
#include "shared/types/json.hpp"

namespace dorvant::csms {

namespace {

std::size_t append_to(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

CsmsError parse_error(const std::string& why) {
  return CsmsError{CsmsError::Kind::Parse, "Failed to parse response: " + why};
}

// The body's "error" text, else "HTTP <status>"; 401 and 403 are the key's fault.
CsmsError failed_status(long status, std::string_view body) {
  if (status == 401 || status == 403)
    return CsmsError{CsmsError::Kind::Unauthorized, "Authentication failed — check API key"};
  logging::logger("dorvant_lib::infrastructure::csms")->error("CSMS API error ({}): {}", status, body);
  if (auto json = types::parse_json(body)) {
    if (const auto* error = json->find("error"); error && error->as_string())
      return CsmsError{CsmsError::Kind::Api, *error->as_string()};
  }
  return CsmsError{CsmsError::Kind::Api, "HTTP " + std::to_string(status)};
}

class HttpTransactionsClient final : public TransactionsClient {
 public:
  explicit HttpTransactionsClient(CsmsEndpoint endpoint) : endpoint_(std::move(endpoint)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  std::expected<std::vector<CsmsTransaction>, CsmsError> list_transactions(std::uint32_t page,
                                                                           std::uint32_t limit) const override {
    const auto url =
        endpoint_.base_url + "/api/v1/transactions?page=" + std::to_string(page) + "&limit=" + std::to_string(limit);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(CsmsError{CsmsError::Kind::Request, "HTTP request failed: cannot start"});
    curl_slist* raw = curl_slist_append(nullptr, ("Authorization: " + endpoint_.authorization).c_str());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw, curl_slist_free_all);
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, endpoint_.timeout_seconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_to);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode done = curl_easy_perform(c);
    if (done == CURLE_COULDNT_CONNECT) {
      return std::unexpected(CsmsError{CsmsError::Kind::ConnectionRefused,
                                       "Connection refused — CSMS server not reachable at " + endpoint_.base_url});
    }
    if (done != CURLE_OK) {
      return std::unexpected(
          CsmsError{CsmsError::Kind::Request, std::string("HTTP request failed: ") + curl_easy_strerror(done)});
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return std::unexpected(failed_status(status, body));
    return read_transactions_page(body);
  }

 private:
  CsmsEndpoint endpoint_;
};

}  // namespace

std::expected<std::vector<CsmsTransaction>, CsmsError> read_transactions_page(std::string_view body) {
  auto json = types::parse_json(body);
  if (!json) return std::unexpected(parse_error(json.error().message));
  const auto* items = json->find("items");
  if (!items || !items->as_array()) return std::unexpected(parse_error("missing field `items`"));
  std::vector<CsmsTransaction> out;
  for (const auto& item : *items->as_array()) {
    const auto* id = item.find("id");
    if (!id || !id->as_i64()) return std::unexpected(parse_error("missing field `id`"));
    CsmsTransaction t;
    t.id = static_cast<std::int32_t>(*id->as_i64());
    if (const auto* stopped = item.find("stopped_at"); stopped && stopped->as_string())
      t.stopped_at = *stopped->as_string();
    if (const auto* wh = item.find("energy_consumed_wh"); wh && wh->as_i64())
      t.energy_consumed_wh = static_cast<std::int32_t>(*wh->as_i64());
    out.push_back(std::move(t));
  }
  return out;
}

std::unique_ptr<TransactionsClient> make_http_transactions_client(CsmsEndpoint endpoint) {
  return std::make_unique<HttpTransactionsClient>(std::move(endpoint));
}

}  // namespace dorvant::csms
