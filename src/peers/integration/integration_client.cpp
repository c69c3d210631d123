/*
 * Sends the integration protocol's JSON requests to one receiver over HTTP(S) and turns each
 * outcome into a typed answer or an IntegrationError. The calls build a RequestFrame for
 * api_request, which sends it through perform and gives a non-2xx answer to map_http_error; a 2xx
 * text goes on to a JSON reader. Connections live in one process-wide share, and curl handles come
 * from a small pool and return to it when their last owner is gone. Copies of a client share a
 * handle, whose mutex lets one request run at a time. new_integration_client comes first, as it
 * initialises curl.
 */
#include "peers/integration/integration_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cctype>
#include <charconv>
#include <mutex>
#include <utility>

#include "shared/types/clock.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_text_reader.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/url_text.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::integration {

namespace {

// The connections (and name lookups) every client of the process shares: a client made for the
// next pass of the sender takes the connection its predecessor left open to the same receiver
// instead of opening a new one. libcurl reuses a connection only for the same scheme, host, port
// and TLS settings; the account's password and tokens go in each request, never in the
// connection. Never destroyed: a handle of a detached thread may still use it at exit.
class ConnectionShare {
 public:
  // The lock callbacks are set before any handle can be attached to the share. libcurl gets `this`
  // as their user data, so the object has to keep its address. When curl_share_init fails, get()
  // returns null and each handle keeps connections of its own.
  ConnectionShare() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  CURLSH* get() const { return share_; }

 private:
  // Each kind of shared data has its own mutex, so a name lookup does not wait for the connection
  // lock. A kind beyond the array falls back to mutex 0 instead of reading out of bounds; lock and
  // unlock both choose here, so they agree on the mutex.
  static std::mutex& mutex_of(void* self, curl_lock_data data) {
    auto& mutexes = static_cast<ConnectionShare*>(self)->mutexes_;
    const auto index = static_cast<std::size_t>(data);
    return mutexes[index < mutexes.size() ? index : 0];
  }
  // The access mode is ignored: a lock asked for shared reading is taken exclusively too.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) { mutex_of(self, data).lock(); }
  static void unlock(CURL*, curl_lock_data data, void* self) { mutex_of(self, data).unlock(); }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

CURLSH* shared_connections() {
  static auto* const share = new ConnectionShare;
  return share->get();
}

}  // namespace

// One curl handle kept for the client's requests; its connections live in the process's share,
// so the connection to the receiver is reused across the batches of a pass and across passes.
class HttpHandle {
 public:
  // A failed curl_easy_init leaves a null handle rather than throwing. new_integration_client and
  // with_timeouts turn that into an error, and the deleter in http_handle does not put such a
  // handle in the pool.
  HttpHandle() : curl_(curl_easy_init()) {
    CURLSH* share = shared_connections();
    if (curl_ != nullptr && share != nullptr) curl_easy_setopt(curl_, CURLOPT_SHARE, share);
  }
  ~HttpHandle() {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }
  HttpHandle(const HttpHandle&) = delete;
  HttpHandle& operator=(const HttpHandle&) = delete;
  CURL* get() const { return curl_; }
  // perform holds this for a whole exchange, because a curl easy handle must not be used by two
  // threads at once.
  std::mutex& mutex() { return mutex_; }

 private:
  CURL* curl_;
  std::mutex mutex_;
};

namespace {

// Handles of clients that are gone, kept for the next clients: a handle keeps what libcurl made
// for its first request (its transfer state, its wake-up pipe), which the sender would otherwise
// make and tear down again for every pass. Each request starts from a reset handle, so nothing of
// a client's settings or account reaches the next one; connections live in the share either way.
constexpr std::size_t kKeptHandles = 4;

std::mutex& kept_handles_mutex() {
  static auto* const mutex = new std::mutex;
  return *mutex;
}
std::vector<std::unique_ptr<HttpHandle>>& kept_handles() {
  // Never destroyed, like the share: a handle may be given back by a detached thread at exit.
  static auto* const kept = new std::vector<std::unique_ptr<HttpHandle>>;
  return *kept;
}

// Takes the handle returned last, or makes a new one when none is kept; it never waits for a busy
// one. The lock covers the pool alone, so a new handle is created outside it.
std::shared_ptr<HttpHandle> http_handle() {
  std::unique_ptr<HttpHandle> handle;
  {
    const std::lock_guard lock(kept_handles_mutex());
    auto& kept = kept_handles();
    if (!kept.empty()) {
      handle = std::move(kept.back());
      kept.pop_back();
    }
  }
  if (!handle) handle = std::make_unique<HttpHandle>();
  // The deleter runs when the last client holding the handle is gone and moves it to the pool
  // instead of freeing it. With 4 kept already, `back` still owns the fifth and frees it. `lock`
  // is declared after `back`, so the mutex is released before that cleanup starts.
  return std::shared_ptr<HttpHandle>(handle.release(), [](HttpHandle* released) {
    std::unique_ptr<HttpHandle> back(released);
    if (back->get() == nullptr) return;
    const std::lock_guard lock(kept_handles_mutex());
    auto& kept = kept_handles();
    if (kept.size() < kKeptHandles) kept.push_back(std::move(back));
  });
}

constexpr std::string_view kApiVersion = "1.1";
constexpr std::string_view kUserAgent = "Dorvant/0.5.6";
// A value up to this fits std::int64_t, so the cast in map_http_error cannot change it. A larger
// one leaves the unlock time out of the message.
constexpr std::uint64_t kLongestUsableRetryAfter = 9'223'372'036'854'775ULL;
constexpr std::size_t kErrorExcerptChars = 500;

// Has to run before the first curl_easy_init and curl_share_init, both reached through
// http_handle.
void init_integration_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HttpExchange {
  // Stays 0 when no status line arrived, which is how perform tells a broken answer from no
  // answer.
  long status = 0;
  std::string body;
  std::optional<std::string> retry_after;  // the first Retry-After header's value
};

// Collects raw bytes: a piece may stop in the middle of a UTF-8 character, so perform converts the
// text only once it is complete.
std::size_t append_integration_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// libcurl calls this once per header line, the status line included. Names are compared in lower
// case, as HTTP ignores their case, and the first Retry-After of an answer wins. "Retry-After:
// 120" is kept as " 120"; parse_retry_after strips the blank.
std::size_t note_integration_header(char* data, std::size_t size, std::size_t count, void* out) {
  auto* exchange = static_cast<HttpExchange*>(out);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) exchange->retry_after.reset();  // a new answer (after 100 Continue)
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && !exchange->retry_after) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "retry-after") {
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
      exchange->retry_after = std::string(value);
    }
  }
  return size * count;
}

// A nonzero result makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK. It is called
// repeatedly during a transfer, so a cancel takes effect at the next call rather than at once.
int integration_progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel != nullptr && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

bool loopback_address(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Why a URL may not be requested: no http(s) URL, or plain http to a host that is not loopback.
std::optional<std::string> check_integration_url(const std::string& url) {
  // curl_url_set gets no flags, so a text without a scheme, such as "host/path", is refused
  // instead of being given a guessed one.
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return "URL is not absolute: " + types::url_for_display(url);
  const auto part = [&](CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return std::string();
    // curl_url_get allocates the part, so it is copied and then released with curl_free. Lower
    // case lets "LOCALHOST" match in loopback_address.
    std::string out(value);
    curl_free(value);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  if (scheme == "https") return std::nullopt;
  if (scheme != "http") return "unsupported URL scheme: " + scheme;
  if (loopback_address(part(CURLUPART_HOST))) return std::nullopt;
  return "plain http:// is allowed only for a loopback server; use https://";
}

// The same, the last URL's answer kept for the thread's next request: a sender sends to one URL
// request after request.
std::optional<std::string> refused_integration_url(const std::string& url) {
  thread_local std::optional<std::string> checked;  // none before the thread's first request
  thread_local std::optional<std::string> refused;
  // An empty `checked` differs from every URL, so the first request always runs the check.
  // `checked` is assigned last: if the check throws, the new URL is not paired with the previous
  // answer.
  if (checked != url) {
    refused = check_integration_url(url);
    checked = url;
  }
  return refused;
}

// A line break would end the header and start another one, and a zero byte would cut the value
// short when it is passed as a C string.
bool header_safe(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string utf8_text(std::string bytes) { return types::utf8_or_replaced(std::move(bytes)); }

// Made and sent in one expression: the body is a view of a text that outlives the request.
struct RequestFrame {
  std::string method;
  std::string path;
  std::optional<std::string_view> body;  // compact JSON, not copied
  std::optional<std::string> token;
  std::optional<std::string> device_id;
  std::optional<std::string> request_id;
};

// One exchange; the answer, or the Transport error of a request that got none.
ClientResult<HttpExchange> perform(const IntegrationClient& client, const RequestFrame& frame) {
  const std::string url = endpoint_url(client, frame.path);
  // The URL, the header values and the handle are checked before the lock is taken, so a refused
  // request waits for no other and sends nothing.
  if (auto refused = refused_integration_url(url))
    return std::unexpected(IntegrationError::transport("сеть: " + *refused, false));
  for (const auto& value : {frame.token, frame.device_id, frame.request_id})
    if (value && !header_safe(*value))
      return std::unexpected(IntegrationError::transport("сеть: a header value holds a line break", false));
  if (!client.http || client.http->get() == nullptr)
    return std::unexpected(IntegrationError::transport("http client: curl could not start", false));

  const std::lock_guard lock(client.http->mutex());
  CURL* c = client.http->get();
  // Options of the previous request, perhaps another client's, would stay in force without the
  // reset. It also clears the pointers to that request's local buffers, so every option is set
  // anew below.
  curl_easy_reset(c);  // keeps the share
  curl_slist* list = nullptr;
  const auto add = [&list](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  add("Accept: application/json");
  add("X-Korvane-Api-Version: " + std::string(kApiVersion));
  // A caller's id is sent as given, so sending a batch again can carry the same id; without one
  // each exchange gets a new UUID.
  add("X-Request-Id: " + frame.request_id.value_or(types::uuid_v4()));
  if (frame.token) add("Authorization: Bearer " + *frame.token);
  if (frame.device_id) add("X-Korvane-Device-Id: " + *frame.device_id);
  if (frame.body) add("Content-Type: application/json; charset=utf-8");
  // The empty header turns off libcurl's own "Expect: 100-continue", which would hold a larger
  // body back until the receiver answers or a wait runs out.
  add("Expect:");
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

  HttpExchange out;
  std::array<char, CURL_ERROR_SIZE> error_text{};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // libcurl copies string options like this one and the URL, so the temporary may go at once. The
  // header list, the request body and the error buffer are kept as pointers and have to live until
  // curl_easy_perform returns.
  curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  if (frame.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    const std::string_view body = frame.body.value_or(std::string_view());
    // Never a null pointer: libcurl would then read the body from standard input.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    // The size is given because the body is a view that need not end in a zero byte. Without it
    // libcurl would measure the text with strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(client.settings.request_timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.settings.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A redirect is not followed, so the token and the body go only to the URL checked above. A 3xx
  // answer reaches map_http_error like any other non-2xx status.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
  if (client.settings.cancel != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, integration_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(client.settings.cancel));
    // libcurl calls the progress function only when NOPROGRESS is off, so without this line a
    // cancel would go unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_integration_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, note_integration_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &out);
  const CURLcode done = curl_easy_perform(c);
  // Read before `done` is looked at, since the failure branch needs the status as well.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  if (done != CURLE_OK) {
    std::string detail(error_text.data());
    if (detail.empty()) detail = curl_easy_strerror(done);
    // An answer whose body broke off is still an answer: its status decides, its text is empty.
    if (out.status >= 100 && done != CURLE_ABORTED_BY_CALLBACK) {
      // A 503 whose body timed out is thus still mapped by its 503, while a 200 in the same state
      // goes on with an empty text that the JSON reader refuses. A cancelled request stays an
      // error whatever status had arrived.
      out.body.clear();
      return out;
    }
    const std::string prefix = done == CURLE_OPERATION_TIMEDOUT ? "тайм-аут: " : "сеть: ";
    return std::unexpected(IntegrationError::transport(prefix + detail, false));
  }
  out.body = utf8_text(std::move(out.body));
  return out;
}

// The frame: send, then a 2xx answer's text or the mapped error.
ClientResult<std::string> api_request(const IntegrationClient& client, const RequestFrame& frame,
                                      bool unsupported_on_not_found) {
  auto answer = perform(client, frame);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->status >= 200 && answer->status <= 299) return std::move(answer->body);
  // A header that is no whole number of seconds ends as nullopt, the same as a missing one.
  const auto retry_after = answer->retry_after ? parse_retry_after(*answer->retry_after) : std::nullopt;
  return std::unexpected(map_http_error(client, answer->status, retry_after, answer->body, frame.path,
                                        unsupported_on_not_found, types::SystemClock::instance().now_utc()));
}

// Used for a 2xx answer whose text cannot be read. server_error is true because the receiver did
// answer; perform passes false for requests that were not sent or got no answer.
IntegrationError unreadable_answer(const types::JsonError& error) {
  return IntegrationError::transport("protocol: ответ не по формату 1.1: " + error.message, true);
}

template <class T>
ClientResult<T> read_answer(const std::string& text) {
  auto read = types::read_json_text<T>(text);
  if (!read) return std::unexpected(unreadable_answer(read.error()));
  return std::move(*read);
}

template <class T>
std::string compact_body(const T& record) {
  std::string out;
  out.reserve(128);
  types::JsonWriter writer(out);
  types::write_json(writer, record);
  return out;
}

// Looks only for markup: the first character after white space must be '<', as in an HTML error
// page. Empty text and plain words give false, so map_http_error quotes those as an excerpt
// instead.
bool not_json(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && text[start] == '<' && !types::parse_json(text);
}

// The first `count` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // `end` counts bytes and `taken` counts characters, so the cut never splits a character: 3
  // characters of Cyrillic text take 6 bytes. A byte that does not decode counts as one character,
  // which keeps the loop moving.
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    const auto ch = types::decode_utf8_at(text, end);
    end += ch ? ch->length : 1;
  }
  return text.substr(0, end);
}

// The detail goes in brackets after the fixed text, as in "HTTP 403: <fixed> (<detail>)"; an empty
// detail leaves the brackets out.
std::string with_detail(long status, std::string_view fixed, const std::string& detail) {
  std::string out = "HTTP " + std::to_string(status) + ": " + std::string(fixed);
  if (!detail.empty()) out += " (" + detail + ")";
  return out;
}

}  // namespace

std::string_view http_error_kind_text(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Auth:
      return "auth";
    case HttpErrorKind::NotFound:
      return "not_found";
    case HttpErrorKind::Forbidden:
      return "forbidden";
    case HttpErrorKind::Locked:
      return "locked";
    case HttpErrorKind::MethodNotAllowed:
      return "method_not_allowed";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

IntegrationError IntegrationError::transport(std::string message, bool server_error,
                                             std::optional<std::uint64_t> retry_after) {
  IntegrationError out;
  out.kind = Kind::Transport;
  out.message = std::move(message);
  out.server_error = server_error;
  out.retry_after = retry_after;
  return out;
}

IntegrationError IntegrationError::http(HttpErrorKind kind, std::string message) {
  IntegrationError out;
  out.kind = Kind::Http;
  out.http_kind = kind;
  out.message = std::move(message);
  return out;
}

IntegrationError IntegrationError::of(Kind kind, std::string message) {
  IntegrationError out;
  out.kind = kind;
  out.message = std::move(message);
  return out;
}

// Three kinds have a fixed text here and ignore `message`, and BadRequest gets its "HTTP 400: "
// prefix here, so map_http_error stores the bare detail for it. The other kinds carry their
// complete text in `message`; adding a prefix at both places would show it twice.
std::string integration_error_text(const IntegrationError& error) {
  switch (error.kind) {
    case IntegrationError::Kind::BadRequest:
      return "HTTP 400: " + error.message;
    case IntegrationError::Kind::MethodNotSupported:
      return "метод не поддерживается получателем";
    case IntegrationError::Kind::TokenRejected:
      return "токен отклонён получателем";
    case IntegrationError::Kind::TooLarge:
      return "HTTP 413: пакет слишком велик";
    default:
      return error.message;
  }
}

ClientResult<IntegrationClient> new_integration_client(std::string_view base_url, std::string username,
                                                       std::string password) {
  init_integration_curl();
  IntegrationClient client;
  // Trailing slashes go because endpoint_url adds its own: "host/api//" becomes "host/api", and
  // the path "ping" then gives "host/api/v1/ping". The URL is not checked here; an unusable one
  // shows up as an error of the first request.
  auto url = types::trim_white_space(base_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  client.base_url = std::string(url);
  client.username = std::move(username);
  client.password = std::move(password);
  client.http = http_handle();
  if (client.http->get() == nullptr)
    return std::unexpected(IntegrationError::transport("http client: curl could not start", false));
  return client;
}

// The returned client gets a handle of its own, so its requests do not wait behind those of the
// client it was copied from. The new handle is taken before the old reference is dropped, so the
// two differ even when the old one then goes back to the pool.
ClientResult<IntegrationClient> with_timeouts(IntegrationClient client, std::chrono::milliseconds connect,
                                              std::chrono::milliseconds request) {
  client.settings.connect_timeout = connect;
  client.settings.request_timeout = request;
  client.http = http_handle();
  if (client.http->get() == nullptr)
    return std::unexpected(IntegrationError::transport("http client: curl could not start", false));
  return client;
}

// An error passes through untouched, so the call can wrap new_integration_client directly. The
// connect limit is the request limit capped at 10 s: 30 s gives 10 s to connect and 30 s in all, 5
// s gives 5 s for both.
ClientResult<IntegrationClient> with_request_timeout(ClientResult<IntegrationClient> client,
                                                     std::chrono::milliseconds t) {
  if (!client) return client;
  return with_timeouts(std::move(*client), std::min(t, std::chrono::milliseconds(10'000)), t);
}

IntegrationClient with_device_id(IntegrationClient client, std::string device_id) {
  client.device_id = std::move(device_id);
  return client;
}

// Only the pointer is kept, so the flag has to outlive every request of this client and its
// copies. Null turns cancelling off.
IntegrationClient with_cancel(IntegrationClient client, const std::atomic<bool>* cancel) {
  client.settings.cancel = cancel;
  return client;
}

std::string endpoint_url(const IntegrationClient& client, std::string_view path) {
  return client.base_url + "/v1/" + std::string(path);
}

// Accepts a whole number of seconds with blanks or tabs around it and one leading plus: " 120 "
// gives 120 and "+30" gives 30. "-1", "1.5", "++5", an HTTP date and a number too large for 64
// bits all give nullopt.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  for (const char c : value)
    if (!(c == '\t' || (c >= ' ' && c <= '~'))) return std::nullopt;
  const auto start = value.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  value = value.substr(start, value.find_last_not_of(" \t") - start + 1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  std::uint64_t out = 0;
  const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  // from_chars stops at the first character that is no digit, so the end pointer has to be
  // compared as well, or "1.5" would read as 1.
  if (ec != std::errc{} || ptr != value.data() + value.size()) return std::nullopt;
  return out;
}

// Picks the outcome from the body's `code` first and from the HTTP status only when the code is
// absent or unknown. A 401 with "token_expired" is TokenRejected, while a bare 401 is Auth. `now`
// is a parameter so that the unlock time depends on the arguments alone.
IntegrationError map_http_error(const IntegrationClient& client, long status, std::optional<std::uint64_t> retry_after,
                                std::string_view text, std::string_view path, bool unsupported_on_not_found,
                                types::UtcTime now) {
  auto body = types::read_json_text<records::ErrorBody>(text);
  // A text that is no error body counts as one without code and message, so the status decides and
  // the detail comes from the text itself.
  const records::ErrorBody error = body ? std::move(*body) : records::ErrorBody{};
  const bool html = not_json(text);
  std::string detail;
  // The receiver's own message comes first, then the byte count of a markup page, then an excerpt
  // of at most 500 characters.
  if (!error.message.empty()) {
    detail = error.message;
  } else if (html) {
    detail = "ответ не JSON, " + std::to_string(text.size()) + " байт";
  } else {
    detail = std::string(first_chars(text, kErrorExcerptChars));
  }

  enum class Outcome {
    Locked,
    Forbidden,
    NotFound,
    TooLarge,
    BadRequest,
    TokenRejected,
    MethodNotAllowed,
    Auth,
    Generic
  };
  // Locked is set only from the code below: a 429 without one becomes Generic. The codes that give
  // Generic are listed as well, so that a 403 with "maintenance" is not taken for Forbidden by its
  // status.
  std::optional<Outcome> outcome;
  const std::string& code = error.code;
  if (code == "locked")
    outcome = Outcome::Locked;
  else if (code == "forbidden")
    outcome = Outcome::Forbidden;
  else if (code == "not_found")
    outcome = Outcome::NotFound;
  else if (code == "too_large")
    outcome = Outcome::TooLarge;
  else if (code == "bad_request")
    outcome = Outcome::BadRequest;
  else if (code == "token_expired" || code == "invalid_token")
    outcome = Outcome::TokenRejected;
  else if (code == "method_not_allowed")
    outcome = Outcome::MethodNotAllowed;
  else if (code == "invalid_credentials")
    outcome = Outcome::Auth;
  else if (code == "maintenance" || code == "rate_limited" || code == "internal_error")
    outcome = Outcome::Generic;
  if (!outcome) {
    switch (status) {
      case 400:
        outcome = Outcome::BadRequest;
        break;
      case 401:
        outcome = Outcome::Auth;
        break;
      case 403:
        outcome = Outcome::Forbidden;
        break;
      case 404:
        outcome = Outcome::NotFound;
        break;
      case 405:
        outcome = Outcome::MethodNotAllowed;
        break;
      case 413:
        outcome = Outcome::TooLarge;
        break;
      default:
        outcome = Outcome::Generic;
        break;
    }
  }

  switch (*outcome) {
    case Outcome::Auth:
      return IntegrationError::http(HttpErrorKind::Auth, with_detail(status, "неверный логин или пароль", detail));
    case Outcome::Forbidden:
      return IntegrationError::http(HttpErrorKind::Forbidden,
                                    with_detail(status, "приём с этой кассы запрещён", detail));
    case Outcome::MethodNotAllowed:
      return IntegrationError::http(HttpErrorKind::MethodNotAllowed, with_detail(status, "метод не разрешён", detail));
    case Outcome::NotFound:
      // Set by calls a receiver may lack: its 404 then means the method is unknown there, not that
      // the address is wrong.
      if (unsupported_on_not_found) return IntegrationError::of(IntegrationError::Kind::MethodNotSupported);
      return IntegrationError::http(HttpErrorKind::NotFound, "HTTP 404: неверный адрес " + endpoint_url(client, path));
    case Outcome::Locked: {
      std::string message = "HTTP 429: пользователь заблокирован";
      // The time is added only if Retry-After was readable and the sum stays a date that can be
      // shown; otherwise the message says only that the user is locked.
      if (retry_after && *retry_after <= kLongestUsableRetryAfter) {
        const auto until = now.unix_seconds() + static_cast<std::int64_t>(*retry_after);
        if (until >= now.unix_seconds() && until < 253'402'300'800LL)  // before the year 10000
          message += " до " + types::format_local(now + std::chrono::seconds(*retry_after), "%d.%m.%Y %H:%M:%S");
      }
      return IntegrationError::http(HttpErrorKind::Locked, std::move(message));
    }
    case Outcome::TooLarge:
      return IntegrationError::of(IntegrationError::Kind::TooLarge);
    case Outcome::BadRequest:
      return IntegrationError::of(IntegrationError::Kind::BadRequest, detail);
    case Outcome::TokenRejected:
      return IntegrationError::of(IntegrationError::Kind::TokenRejected);
    case Outcome::Generic:
      break;
  }
  std::string message =
      html ? "HTTP " + std::to_string(status) + ", ответ не JSON (" + std::to_string(text.size()) + " байт)"
           : "HTTP " + std::to_string(status) + ": " + detail;
  // Every outcome not handled above ends here, 5xx and 3xx answers included. Together with
  // TooLarge's and the other kinds' errors, this is the only result that carries retry_after on to
  // the caller.
  return IntegrationError::transport(std::move(message), true, retry_after);
}

// Checks in three steps that the address belongs to a usable receiver: it answers without a token,
// it names the expected API, and it lists version 1.1. A failure of any of these is Incompatible;
// other request errors are passed on as they are.
ClientResult<records::PingInfo> ping_receiver(const IntegrationClient& client) {
  auto text =
      api_request(client, RequestFrame{"GET", "ping", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false);
  if (!text) {
    const auto& e = text.error();
    // The request carries no token, so a refusal over credentials means ping itself demands a
    // login. Such a 401 would otherwise read as a wrong password, although none was sent.
    const bool demands_auth = e.kind == IntegrationError::Kind::TokenRejected ||
                              (e.kind == IntegrationError::Kind::Http &&
                               (e.http_kind == HttpErrorKind::Auth || e.http_kind == HttpErrorKind::Forbidden));
    if (demands_auth)
      return std::unexpected(IntegrationError::of(IntegrationError::Kind::Incompatible,
                                                  "получатель не поддерживает API 1.1 (ping требует авторизации)"));
    return std::unexpected(std::move(text.error()));
  }
  auto ping = read_answer<records::PingInfo>(*text);
  if (!ping) return ping;
  if (ping->api != "korvane-integration")
    return std::unexpected(
        IntegrationError::of(IntegrationError::Kind::Incompatible, "по адресу отвечает не Korvane Integration API"));
  if (std::find(ping->api_versions.begin(), ping->api_versions.end(), kApiVersion) == ping->api_versions.end()) {
    // Lists what the receiver offers for the message, for example "1.0, 2.0".
    std::string versions;
    for (const auto& v : ping->api_versions) versions += (versions.empty() ? "" : ", ") + v;
    return std::unexpected(IntegrationError::of(IntegrationError::Kind::Incompatible,
                                                "получатель не поддерживает версию 1.1 (есть: " + versions + ")"));
  }
  return ping;
}

// Sends the account in the body and no token, as this call is what obtains one. The device id
// comes from `source`, not from the client, so with_device_id has no effect here.
ClientResult<records::LoginInfo> login_receiver(const IntegrationClient& client, const records::EventSource& source) {
  const records::LoginRequest request{client.username, client.password, source};
  auto text = api_request(
      client, RequestFrame{"POST", "login", compact_body(request), std::nullopt, source.device.id, std::nullopt},
      false);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_answer<records::LoginInfo>(*text);
}

ClientResult<void> logout_receiver(const IntegrationClient& client, const std::string& token) {
  auto text = api_request(
      client, RequestFrame{"POST", "logout", std::string("{}"), token, client.device_id, std::nullopt}, false);
  if (!text) return std::unexpected(std::move(text.error()));
  // The answer only has to be JSON of some kind; its content is dropped.
  if (auto read = read_answer<types::Json>(*text); !read) return std::unexpected(std::move(read.error()));
  return {};
}

std::string events_request_body(const records::EventsRequest& request) {
  std::vector<EventToWrite> events;
  events.reserve(request.events.size());
  // An empty data_text makes the writer below take event.data. The entries point into `request`,
  // so they are valid only while it lives.
  for (const auto& event : request.events) events.push_back(EventToWrite{&event, {}});
  return events_request_body(request.source, events);
}

// Joins the body by hand so that an event's data can be given as finished JSON and need not be
// written again. The source comes first, then the events in the order of the span, which is also
// the order send_events_body expects of the results.
std::string events_request_body(const records::EventSource& source, std::span<const EventToWrite> events) {
  // The members in the records' declared order, as their own writer puts them.
  std::string out;
  // Room for a typical body up front: 100 events reserve 256 + 16000 = 16256 bytes. A longer text
  // still grows as needed.
  out.reserve(256 + events.size() * 160);
  types::JsonWriter w(out);
  w.raw(R"({"source":)");
  types::write_json(w, source);
  w.raw(R"(,"events":[)");
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& event = *events[i].envelope;
    if (i > 0) w.raw(",");
    w.raw(R"({"id":)");
    w.string(event.id);
    w.raw(R"(,"seq":)");
    w.integer(event.seq);
    w.raw(R"(,"type":)");
    w.string(event.type);
    w.raw(R"(,"occurred_at":)");
    w.string(event.occurred_at);
    w.raw(R"(,"data":)");
    if (events[i].data_text.empty()) {
      w.value(event.data);
    } else {
      // Copied in unchecked, so data_text has to be exactly one complete JSON value; anything else
      // breaks the whole body.
      w.raw(events[i].data_text);
    }
    w.raw("}");
  }
  w.raw("]}");
  return out;
}

ClientResult<std::vector<records::EventResult>> send_events(const IntegrationClient& client,
                                                            const std::optional<std::string>& token,
                                                            const records::EventsRequest& request,
                                                            const std::optional<std::string>& request_id) {
  std::vector<std::string> ids;
  ids.reserve(request.events.size());
  // Collected in the events' order, as the results are compared with them position by position.
  for (const auto& event : request.events) ids.push_back(event.id);
  return send_events_body(client, token, request.source.device.id, events_request_body(request), ids, request_id);
}

namespace {

// The reader of the events answer's plain form. Any other form (an escape, a member of another
// name or given twice, a missing required one, a value of another kind) is no failure here: it
// gives up and the general reader reads the text, with its own errors.
class PlainEventsReader {
 public:
  explicit PlainEventsReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Returns true only if the whole text was read, with nothing but white space after the last
  // brace. On false `out` may hold half-filled results, so the caller must drop it. `expected`
  // only reserves space; a different count is not refused here.
  bool read(records::EventsResponse& out, std::size_t expected) {
    if (!take('{') || !key_is("results") || !take('[')) return false;
    out.results.reserve(expected);
    if (peek(']')) {
      ++p_;
    } else {
      for (;;) {
        // The entry is added before it is read, so the strings go straight into their final place.
        // After a comma another object must follow, so a trailing comma fails.
        if (!read_result(out.results.emplace_back())) return false;
        if (peek(',')) {
          ++p_;
          continue;
        }
        if (!take(']')) return false;
        break;
      }
    }
    if (!take('}')) return false;
    skip_ws();
    return p_ == end_;
  }

 private:
  static bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_ws() {
    while (p_ < end_ && is_ws(*p_)) ++p_;
  }
  bool peek(char c) {
    if (p_ < end_ && *p_ == c) return true;  // the compact form: no white space to skip
    skip_ws();
    return p_ < end_ && *p_ == c;
  }
  bool take(char c) {
    if (!peek(c)) return false;
    ++p_;
    return true;
  }
  // The text of a member's name up to its closing quote. It is only compared with the record's
  // names, none of which holds an escape or a control character: a name written with an escape
  // matches none of them and gives the text to the general reader.
  bool name(std::string_view& out) {
    if (!take('"')) return false;
    const void* const quote = std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_));
    if (quote == nullptr) return false;
    const char* const stop = static_cast<const char*>(quote);
    // The view points into the answer text, so nothing is allocated for a name. If the quote found
    // was an escaped one, the text before it ends in a backslash and equals no known name.
    out = std::string_view(p_, static_cast<std::size_t>(stop - p_));
    p_ = stop + 1;
    return take(':');
  }
  // A string without escapes; its bytes are checked as the general reader checks them.
  bool plain_string(std::string_view& out) {
    if (!take('"')) return false;
    const char* const start = p_;
    for (;;) {
      // Skips the run of bytes that need no closer look. The byte after it is the closing quote,
      // an escape or control character, or the start of a multi-byte character, and the checks
      // below tell these apart.
      p_ += types::json_plain_run(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x80) return false;  // an escape or a control character
      const std::size_t len = types::utf8_multibyte_length(reinterpret_cast<const unsigned char*>(p_),
                                                           reinterpret_cast<const unsigned char*>(end_));
      // Zero stands for an invalid sequence.
      if (len == 0) return false;
      p_ += len;
    }
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return true;
  }
  bool key_is(std::string_view wanted) {
    std::string_view key;
    return name(key) && key == wanted;
  }
  bool read_result(records::EventResult& out) {
    if (!take('{')) return false;
    // One bit per member, gathered in `seen`, catches repeats and missing members without a set.
    // event_id and status give 1 | 8 = 9 and pass the last check; type and status give 10, where
    // 10 & 9 is 8, and fail.
    enum : unsigned { kEventId = 1, kType = 2, kDocumentId = 4, kStatus = 8, kMessage = 16 };
    unsigned seen = 0;
    if (peek('}')) return false;  // no event id: the general reader names what is missing
    for (;;) {
      std::string_view key;
      if (!name(key)) return false;
      unsigned field = 0;
      if (key == "event_id") {
        field = kEventId;
      } else if (key == "type") {
        field = kType;
      } else if (key == "document_id") {
        field = kDocumentId;
      } else if (key == "status") {
        field = kStatus;
      } else if (key == "message") {
        field = kMessage;
      }
      // Unknown names must not be skipped here: their values could be of any kind, which only the
      // general reader handles.
      if (field == 0 || (seen & field) != 0) return false;
      seen |= field;
      // The test for null below looks at the bytes directly, so white space has to be gone first.
      skip_ws();
      // Only document_id may be null. Four bytes are compared without looking further, but "nullx"
      // still fails, as neither a comma nor a brace follows.
      if (field == kDocumentId && end_ - p_ >= 4 && std::string_view(p_, 4) == "null") {
        p_ += 4;
        out.document_id.reset();
      } else {
        std::string_view value;
        if (!plain_string(value)) return false;
        switch (field) {
          case kEventId:
            // Assigning copies the bytes, so the results do not depend on the answer text
            // afterwards.
            out.event_id.assign(value);
            break;
          case kType:
            out.type.assign(value);
            break;
          case kDocumentId:
            out.document_id.emplace(value);
            break;
          case kStatus: {
            const auto status = types::enum_from_json_name<records::EventResultStatus>(value);
            if (!status) return false;
            out.status = *status;
            break;
          }
          default:
            out.message.assign(value);
            break;
        }
      }
      if (peek(',')) {
        ++p_;
        continue;
      }
      if (!take('}')) return false;
      break;
    }
    return (seen & (kEventId | kStatus)) == (kEventId | kStatus);
  }

  const char* p_;
  const char* end_;
};

}  // namespace

// Tries the plain reader first and reads again from the start when it gives up. The second pass
// fills a new record, so nothing half-read by the first one gets through, and the error returned
// is the general reader's.
types::JsonResult<records::EventsResponse> read_events_response(std::string_view text, std::size_t expected) {
  records::EventsResponse plain;
  if (PlainEventsReader(text).read(plain, expected)) return plain;
  return types::read_json_text<records::EventsResponse>(text);
}

ClientResult<std::vector<records::EventResult>> send_events_body(const IntegrationClient& client,
                                                                 const std::optional<std::string>& token,
                                                                 const std::string& device_id, std::string_view body,
                                                                 std::span<const std::string> event_ids,
                                                                 const std::optional<std::string>& request_id) {
  // `body` is only viewed, so the caller's text has to stay alive until this call returns. The
  // token is optional; without it no Authorization header is sent.
  auto text = api_request(client, RequestFrame{"POST", "events", body, token, device_id, request_id}, false);
  if (!text) return std::unexpected(std::move(text.error()));
  auto answer = read_events_response(*text, event_ids.size());
  if (!answer) return std::unexpected(unreadable_answer(answer.error()));
  // The results have to match the sent ids in number and order. A missing, extra or swapped one
  // makes the whole answer an error and none of its results is returned, so a caller may pair
  // results[i] with event i.
  if (answer->results.size() != event_ids.size())
    return std::unexpected(IntegrationError::transport(
        "protocol: results " + std::to_string(answer->results.size()) + " вместо " + std::to_string(event_ids.size()),
        true));
  for (std::size_t i = 0; i < event_ids.size(); ++i) {
    if (answer->results[i].event_id != event_ids[i])
      return std::unexpected(IntegrationError::transport("protocol: results[" + std::to_string(i) + "].event_id " +
                                                             answer->results[i].event_id + " вместо " + event_ids[i],
                                                         true));
  }
  return std::move(answer->results);
}

// The one call that passes true for unsupported_on_not_found: a receiver without this method
// answers 404, and the caller gets MethodNotSupported instead of a wrong-address error.
ClientResult<records::ReconcileResponse> reconcile_receiver(const IntegrationClient& client,
                                                            const std::optional<std::string>& token,
                                                            const records::ReconcileRequest& request) {
  auto text = api_request(
      client, RequestFrame{"POST", "reconcile", compact_body(request), token, request.source.device.id, std::nullopt},
      true);
  if (!text) return std::unexpected(std::move(text.error()));
  return read_answer<records::ReconcileResponse>(*text);
}

}  // namespace dorvant::integration
