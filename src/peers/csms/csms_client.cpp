#include "peers/csms/csms_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "shared/logging/logging.hpp"
#include "shared/types/bytes.hpp"
#include "shared/types/http_status.hpp"
#include "shared/types/json.hpp"
#include "shared/types/url_text.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::csms {

namespace {

constexpr std::string_view kCsmsClientTarget = "dorvant_lib::csms::client";
constexpr std::string_view kCsmsUnauthorized = "Authentication failed — check API key";
constexpr std::chrono::milliseconds kCsmsFirstRetryWait{500};

auto csms_client_log() { return logging::logger(kCsmsClientTarget); }

void init_csms_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t append_csms_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string lower_text(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The scheme and host of a URL (lower case, brackets of an IPv6 host removed); none when it is
// no URL curl can read.
std::optional<std::pair<std::string, std::string>> scheme_and_host(const std::string& url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return std::string();
    std::string out(value);
    curl_free(value);
    return lower_text(out);
  };
  auto host = part(CURLUPART_HOST);
  if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  return std::pair{part(CURLUPART_SCHEME), std::move(host)};
}

bool loopback_name(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Why a URL may not be asked at all: no http(s) URL, or plain http to a host that is not loopback
// (unless the installation allows it).
std::optional<std::string> refused_csms_url(const std::string& url) {
  const auto origin = scheme_and_host(url);
  if (!origin || origin->second.empty()) return "URL is not absolute: " + url;
  if (origin->first == "https") return std::nullopt;
  if (origin->first != "http") return "unsupported URL scheme: " + origin->first;
  const char* allowed = std::getenv("DORVANT_ALLOW_PLAIN_HTTP");
  if ((allowed != nullptr && std::string_view(allowed) == "1") || loopback_name(origin->second)) return std::nullopt;
  return "plain http:// is allowed only for a loopback server; use https://";
}

// A failure while the connection was being made (name, TCP, TLS handshake).
bool connect_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return true;
    default:
      return false;
  }
}

std::string form_encoded(const QueryPairs& query) {
  std::string out;
  const auto encode = [&out](const std::string& text) {
    for (const unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  for (std::size_t i = 0; i < query.size(); ++i) {
    if (i > 0) out += '&';
    encode(query[i].first);
    out += '=';
    encode(query[i].second);
  }
  return out;
}

// The body's "error" text when it is a JSON object whose "error" is a string.
std::optional<std::string> body_error_text(std::string_view body) {
  auto json = types::parse_json(body);
  if (!json || !json->as_object()) return std::nullopt;
  const auto* error = json->find("error");
  if (!error || !error->as_string()) return std::nullopt;
  return *error->as_string();
}

// One request on a curl handle: the reply or the transport's failure.
struct CsmsCurlOutcome {
  CURLcode code = CURLE_OK;
  std::string detail;
  CsmsHttpReply reply;
};

CsmsCurlOutcome perform_csms_request(CURLSH* share, const std::string& method, const std::string& url,
                                     const std::optional<std::string>& authorization,
                                     const std::optional<std::string>& json_body,
                                     std::chrono::milliseconds limit = kCsmsRequestLimit) {
  CsmsCurlOutcome out;
  if (auto refused = refused_csms_url(url)) {
    out.code = CURLE_UNSUPPORTED_PROTOCOL;
    out.detail = *refused;
    return out;
  }
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    out.code = CURLE_FAILED_INIT;
    out.detail = "the HTTP client could not start";
    return out;
  }
  curl_slist* list = nullptr;
  // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
  if (authorization)
    list = curl_slist_append(list,
                             authorization->empty() ? "Authorization;" : ("Authorization: " + *authorization).c_str());
  // A POST without a body sends no Content-Type: curl would otherwise name its empty body a form.
  if (json_body) {
    list = curl_slist_append(list, "Content-Type: application/json");
  } else if (method == "POST") {
    list = curl_slist_append(list, "Content-Type:");
  }
  list = curl_slist_append(list, "Expect:");
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  std::array<char, CURL_ERROR_SIZE> error_text{};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The path goes as built: curl would otherwise remove "." and ".." segments from it.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (json_body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, json_body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body->size()));
  } else if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  if (share != nullptr) curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1)));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_csms_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.reply.body);
  out.code = curl_easy_perform(c);
  if (out.code != CURLE_OK) {
    out.detail = error_text.data();
    if (out.detail.empty()) out.detail = curl_easy_strerror(out.code);
    return out;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.reply.status);
  return out;
}

// What an id of the collection before an empty segment is called in a refusal.
std::string_view id_words(std::string_view collection) {
  if (collection == "charge-points") return "the charge point id";
  if (collection == "id-tags") return "the ID tag";
  if (collection == "api-keys") return "the API key id";
  return "the id";
}

// The refusal of a path whose segment is empty: an id written into it was empty, and the path
// would address the collection (or another of its resources) instead of the one item. No
// request goes out.
std::optional<CsmsError> refused_path(std::string_view path) {
  for (std::size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1)) {
    if (at + 1 < path.size() && path[at + 1] != '/') continue;
    const auto head = path.substr(0, at);
    const auto collection = head.substr(head.rfind('/') + 1);
    return CsmsError{CsmsError::Kind::Request,
                     "HTTP request failed: " + std::string(id_words(collection)) + " is empty; nothing was sent"};
  }
  return std::nullopt;
}

}  // namespace

// The connection cache shared by the copies of one client.
class CsmsHttpSession {
 public:
  CsmsHttpSession() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CsmsHttpSession::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CsmsHttpSession::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~CsmsHttpSession() {
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  CsmsHttpSession(const CsmsHttpSession&) = delete;
  CsmsHttpSession& operator=(const CsmsHttpSession&) = delete;

  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CsmsHttpSession*>(self)->mutexes_[static_cast<std::size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CsmsHttpSession*>(self)->mutexes_[static_cast<std::size_t>(data) % kLocks].unlock();
  }

  static constexpr std::size_t kLocks = 8;
  CURLSH* share_;
  std::array<std::mutex, kLocks> mutexes_;
};

std::string csms_status_text(long status) {
  const auto phrase = types::http_reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

std::string path_segment(std::string_view text) {
  // "." and ".." are dot segments: written as they are, they would address the path's parent (or
  // the path itself) instead of the resource named by the id. Their dots go as %2E, which stays
  // one segment named by the id (and the requests are sent with the path as built, unnormalised).
  if (text == "." || text == "..") {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) out += "%2E";
    return out;
  }
  return types::percent_encode_path_segment(text);
}

std::string trim_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string csms_ws_url(std::string_view base_url) {
  const auto replace_all = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  auto url = replace_all(std::string(base_url), "http://", "ws://");
  url = replace_all(std::move(url), "https://", "wss://");
  return url + "/api/v1/notifications/ws";
}

CsmsError status_error(long status, std::string_view body) {
  if (status == 401 || status == 403) return {CsmsError::Kind::Unauthorized, std::string(kCsmsUnauthorized)};
  if (auto text = body_error_text(body)) return {CsmsError::Kind::Api, std::move(*text)};
  return {CsmsError::Kind::Api, "HTTP " + csms_status_text(status)};
}

CsmsClient::CsmsClient(std::string base_url, std::string auth)
    : base_url_(std::move(base_url)), auth_(std::move(auth)), session_(std::make_shared<CsmsHttpSession>()) {
  init_csms_curl();
}

CsmsClient CsmsClient::with_request_limit(std::chrono::milliseconds limit) const {
  CsmsClient copy(*this);
  copy.limit_ = limit;
  return copy;
}

CsmsClient CsmsClient::with_api_key(std::string_view base_url, std::string api_key) {
  return CsmsClient(trim_trailing_slashes(base_url), std::move(api_key));
}

CsmsClient CsmsClient::with_jwt(std::string_view base_url, std::string_view jwt) {
  return CsmsClient(trim_trailing_slashes(base_url), "Bearer " + std::string(jwt));
}

CsmsClient CsmsClient::with_authorization(std::string_view base_url, std::string authorization) {
  return CsmsClient(trim_trailing_slashes(base_url), std::move(authorization));
}

std::string CsmsClient::auth_header_value() const {
  for (const unsigned char c : auth_) {
    if ((c < 32 && c != 9) || c == 127) return {};
  }
  return auth_;
}

CsmsResult<CsmsHttpReply> CsmsClient::exchange(std::string_view method, std::string_view path, const QueryPairs& query,
                                               const std::optional<std::string>& json_body, bool auth) const {
  if (auto refused = refused_path(path)) return std::unexpected(std::move(*refused));
  std::string url = endpoint_url(path);
  if (!query.empty()) url += "?" + form_encoded(query);
  const std::optional<std::string> authorization = auth ? std::optional(auth_header_value()) : std::nullopt;
  auto outcome = perform_csms_request(session_->share(), std::string(method), url, authorization, json_body, limit_);
  if (outcome.code == CURLE_OK) return std::move(outcome.reply);
  if (connect_failure(outcome.code)) {
    return std::unexpected(
        CsmsError{CsmsError::Kind::ConnectionRefused,
                  "Connection refused — CSMS server not reachable at " + types::url_for_display(base_url_)});
  }
  return std::unexpected(CsmsError{CsmsError::Kind::Request, "HTTP request failed: " + outcome.detail});
}

std::optional<CsmsError> CsmsClient::status_failure(const CsmsHttpReply& reply, std::string_view log_head) {
  if (reply.status >= 200 && reply.status <= 299) return std::nullopt;
  if (reply.status != 401 && reply.status != 403)
    csms_client_log()->error("{} ({}): {}", log_head, csms_status_text(reply.status), reply.body);
  return status_error(reply.status, reply.body);
}

CsmsResult<void> CsmsClient::remove(std::string_view path) const {
  auto reply = exchange("DELETE", path, {}, std::nullopt);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (auto failed = status_failure(*reply, "CSMS DELETE error")) return std::unexpected(std::move(*failed));
  return {};
}

CsmsResult<records::ApiResponse<records::CommandResponse>> CsmsClient::post_with_retry(std::string_view path,
                                                                                       const std::string& json_body,
                                                                                       std::uint32_t max_retries,
                                                                                       types::Sleeper& sleeper,
                                                                                       RetryTrace* trace) const {
  // A path refused before any request is refused again: no wait for another try.
  if (auto refused = refused_path(path)) return std::unexpected(std::move(*refused));
  CsmsError last;
  for (std::uint32_t attempt = 0; attempt <= max_retries; ++attempt) {
    if (attempt > 0) {
      csms_client_log()->debug("Retrying {} (attempt {}/{})", path, attempt + 1, max_retries + 1);
      sleeper.sleep_for(kCsmsFirstRetryWait * (1LL << std::min<std::uint32_t>(attempt - 1, 20)));
    }
    auto sent = exchange("POST", path, {}, json_body);
    // A 5xx the service words itself ({"error": ...}) is its refusal; one without (a gateway's
    // time-out, a proxy's page) may hide a command the service carried out.
    const bool service_failed = sent && sent->status >= 500 && !body_error_text(sent->body);
    auto reply = decode<records::ApiResponse<records::CommandResponse>>(std::move(sent));
    if (reply) return reply;
    const auto kind = reply.error().kind;
    // A URL the client refuses to ask is never sent; a time-out (or a connection lost) after the
    // request went out, a failing service or an answer of another shape may hide a done command.
    const bool sent_out = !refused_csms_url(endpoint_url(path));
    if (trace && sent_out && (kind == CsmsError::Kind::Request || kind == CsmsError::Kind::Parse || service_failed))
      trace->outcome_unknown = true;
    if (kind == CsmsError::Kind::Unauthorized) return reply;
    last = std::move(reply.error());
  }
  return std::unexpected(std::move(last));
}

CsmsResult<records::CsmsHealthResponse> CsmsClient::health() const {
  csms_client_log()->debug("CSMS health check → {}", types::url_for_display(endpoint_url("/health")));
  return decode<records::CsmsHealthResponse>(exchange("GET", "/health", {}, std::nullopt, false));
}

CsmsResult<records::ApiResponse<std::vector<records::CsmsChargePoint>>> CsmsClient::list_charge_points() const {
  return get<records::ApiResponse<std::vector<records::CsmsChargePoint>>>("/api/v1/charge-points");
}

CsmsResult<records::ApiResponse<records::CsmsChargePoint>> CsmsClient::get_charge_point(std::string_view id) const {
  return get<records::ApiResponse<records::CsmsChargePoint>>("/api/v1/charge-points/" + path_segment(id));
}

CsmsResult<records::PaginatedResponse<records::CsmsTransaction>> CsmsClient::transactions_page(
    std::uint64_t page, std::uint64_t limit) const {
  return get<records::PaginatedResponse<records::CsmsTransaction>>(
      "/api/v1/transactions", {{"page", std::to_string(page)}, {"limit", std::to_string(limit)}});
}

CsmsResult<records::ApiResponse<records::CsmsTransaction>> CsmsClient::active_transaction(
    std::string_view charge_point, std::uint32_t connector) const {
  return get<records::ApiResponse<records::CsmsTransaction>>(
      "/api/v1/charge-points/" + path_segment(charge_point) + "/transactions/active",
      {{"connector_id", std::to_string(connector)}});
}

CsmsResult<records::ApiResponse<records::CommandResponse>> CsmsClient::remote_start(
    std::string_view charge_point, const records::CsmsRemoteStartRequest& request, types::Sleeper& sleeper,
    RetryTrace* trace) const {
  return post_with_retry("/api/v1/charge-points/" + path_segment(charge_point) + "/remote-start",
                         records::remote_start_body(request), 2, sleeper, trace);
}

CsmsResult<records::ApiResponse<records::CommandResponse>> CsmsClient::remote_stop(std::string_view charge_point,
                                                                                   std::int32_t transaction_id,
                                                                                   types::Sleeper& sleeper) const {
  return post_with_retry("/api/v1/charge-points/" + path_segment(charge_point) + "/remote-stop",
                         types::write_json(records::CsmsRemoteStopRequest{transaction_id}), 2, sleeper);
}

CsmsResult<records::ApiResponse<records::CommandResponse>> CsmsClient::force_stop(std::int32_t transaction_id) const {
  return post<records::ApiResponse<records::CommandResponse>>("/api/v1/transactions/" + std::to_string(transaction_id) +
                                                              "/force-stop");
}

std::expected<void, CsmsError> CsmsClient::update_connector_pricing(std::string_view charge_point,
                                                                    std::uint32_t connector,
                                                                    const ConnectorPricing& pricing) const {
  // The envelope is enough: what the service says about the connector is not read.
  auto reply = put<records::ApiResponse<types::Json>>(
      "/api/v1/charge-points/" + path_segment(charge_point) + "/connectors/" + std::to_string(connector) + "/pricing",
      types::write_json(records::CsmsConnectorPricingRequest{pricing.price_per_kwh, "UZS"}));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

std::expected<TransactionsPage, CsmsError> CsmsClient::list_transactions(std::uint32_t page,
                                                                         std::uint32_t limit) const {
  return transactions_page(page, limit);
}

records::CsmsConnectionStatus probe_csms_connection(const CsmsClient& client, std::string last_check) {
  records::CsmsConnectionStatus status;
  status.last_check = std::move(last_check);
  auto health = client.health();
  if (!health) {
    status.error = health.error().kind == CsmsError::Kind::ConnectionRefused
                       ? "Сервер недоступен: " + types::url_for_display(client.base_url())
                       : "Ошибка подключения: " + health.error().display();
    return status;
  }
  status.server_version = health->version;
  auto points = client.list_charge_points();
  if (!points) {
    status.error = points.error().kind == CsmsError::Kind::Unauthorized
                       ? std::string("API ключ недействителен")
                       : "Ошибка авторизации: " + points.error().display();
    return status;
  }
  status.connected = true;
  status.charge_points_online = health->connected_charge_points;
  return status;
}

records::CsmsLoginResult login_with_password(std::string_view csms_url, const std::string& username,
                                             const std::string& password) {
  init_csms_curl();
  records::CsmsLoginResult result;
  const auto url = trim_trailing_slashes(csms_url) + "/api/v1/auth/login";
  auto outcome = perform_csms_request(nullptr, "POST", url, std::nullopt,
                                      types::write_json(records::CsmsLoginRequest{username, password}));
  if (outcome.code != CURLE_OK) {
    result.error = connect_failure(outcome.code) ? "Сервер недоступен: " + types::url_for_display(csms_url)
                                                 : "Ошибка подключения: " + outcome.detail;
    return result;
  }
  const auto& reply = outcome.reply;
  if (reply.status == 401) {
    result.error = "Неверный логин или пароль";
  } else if (reply.status >= 200 && reply.status <= 299) {
    auto read = types::read_json_text<records::LoginApiResp>(reply.body);
    if (!read) {
      result.error = "Ошибка разбора ответа: " + read.error().message;
    } else if (!read->data) {
      result.error = read->error ? *read->error : std::string("Неожиданный формат ответа");
    } else {
      result.success = true;
      result.token = std::move(read->data->token);
      result.user = std::move(read->data->user);
    }
  } else {
    auto text = body_error_text(reply.body);
    result.error = text ? std::move(*text) : "HTTP " + csms_status_text(reply.status);
  }
  return result;
}

std::string csms_host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "unknown";
  std::string host(name.data());
  // The host part only, as the system's DNS host name has it.
  if (const auto dot = host.find('.'); dot != std::string::npos && dot > 0) host.resize(dot);
  // Bytes that are no UTF-8 become U+FFFD.
  std::string text;
  for (std::size_t i = 0; i < host.size();) {
    if (const auto c = types::decode_utf8_at(host, i)) {
      text.append(host, i, c->length);
      i += c->length;
    } else {
      types::append_utf8(text, U'\uFFFD');
      ++i;
    }
  }
  return text;
}

}  // namespace dorvant::csms
