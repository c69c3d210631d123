#include "peers/pairing/pairing_http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "shared/types/http_status.hpp"
#include "shared/types/try.hpp"

namespace dorvant::pairing {

namespace {

constexpr int kMaxPairingRedirects = 5;

std::size_t append_pairing_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

int pairing_progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel != nullptr && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

struct UrlOrigin {
  std::string scheme, host, port;
  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

std::optional<UrlOrigin> origin_of(std::string_view text) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlOrigin origin{lower_ascii(url_part(url.get(), CURLUPART_SCHEME)), lower_ascii(url_part(url.get(), CURLUPART_HOST)),
                   url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (origin.host.size() >= 2 && origin.host.front() == '[')
    origin.host = origin.host.substr(1, origin.host.size() - 2);
  return origin;
}

bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Refuses what may not be sent: a URL that is no http(s) URL, or plain http to a host that is
// not loopback when the installation does not allow it.
std::optional<std::string> refused_url(std::string_view url, const HttpOptions& options) {
  const auto origin = origin_of(url);
  if (!origin || origin->host.empty()) return "URL is not absolute: " + std::string(url);
  if (origin->scheme == "https") return std::nullopt;
  if (origin->scheme != "http") return "unsupported URL scheme: " + origin->scheme;
  if (options.allow_plain_http || loopback_host(origin->host)) return std::nullopt;
  return "plain http:// is allowed only for a loopback server; use https://";
}

bool credential_header(const HttpHeader& header) {
  const auto name = lower_ascii(header.name);
  return name == "authorization" || name == "x-api-key" || name == "cookie";
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct OneExchange {
  HttpAnswer answer;
  std::string redirect_to;
};

types::Result<OneExchange> exchange(const HttpRequest& request, const HttpOptions& options) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(types::AppError::General("HTTP client could not start"));
  curl_slist* list = nullptr;
  for (const auto& header : request.headers)
    list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
  if (request.json_body) list = curl_slist_append(list, "Content-Type: application/json");
  list = curl_slist_append(list, "Expect:");
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  std::array<char, CURL_ERROR_SIZE> error_text{};
  OneExchange out;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.json_body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.json_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
  } else if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
  if (options.cancel != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, pairing_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_pairing_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.answer.body);
  const CURLcode done = curl_easy_perform(c);
  if (done != CURLE_OK) {
    const std::string detail(error_text.data());
    return std::unexpected(types::AppError::General(detail.empty() ? std::string(curl_easy_strerror(done)) : detail));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.answer.status);
  char* location = nullptr;
  if (out.answer.status >= 300 && out.answer.status < 400 &&
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
    out.redirect_to = location;
  return out;
}

}  // namespace

HttpOptions installation_http_options() {
  HttpOptions options;
  const char* allowed = std::getenv(std::string(kAllowPlainHttpVariable).c_str());
  options.allow_plain_http = allowed != nullptr && std::string_view(allowed) == "1";
  if (const char* ca = std::getenv("DORVANT_SYNC_CA_FILE"); ca != nullptr && *ca != '\0') options.ca_file = ca;
  return options;
}

bool is_loopback_url(std::string_view url) {
  const auto origin = origin_of(url);
  return origin && (origin->scheme == "http" || origin->scheme == "https") && loopback_host(origin->host);
}

types::Result<HttpAnswer> http_request(HttpRequest request, const HttpOptions& options) {
  init_curl_once();
  for (int hop = 0;; ++hop) {
    if (auto refused = refused_url(request.url, options)) return std::unexpected(types::AppError::General(*refused));
    auto one = DORVANT_TRY(exchange(request, options));
    if (one.redirect_to.empty()) return std::move(one.answer);
    if (hop >= kMaxPairingRedirects) return std::unexpected(types::AppError::General("too many redirects"));
    if (origin_of(one.redirect_to) != origin_of(request.url)) std::erase_if(request.headers, credential_header);
    // 303, and 301/302 after a POST, go on as a GET without the body (as browsers do).
    const long status = one.answer.status;
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.json_body.reset();
    }
    request.url = std::move(one.redirect_to);
  }
}

std::string status_with_reason(long status) {
  const auto phrase = types::http_reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

}  // namespace dorvant::pairing
