/*
 * Fetches a URL with libcurl and streams the answer to two caller-supplied sinks, and decides
 * beforehand whether a URL belongs to the update server. The URL check and the transfer are
 * separate calls: stream_get does not run the check itself, so callers must do so first. During a
 * transfer the header and body callbacks share one state object, which makes sure the head is
 * delivered once and before any body. Its flags later tell a stop asked for by the caller from a
 * network failure.
 */
#include "peers/updates/update_http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace dorvant::updates {
namespace {

// libcurl's global set-up must come before the first easy handle; call_once keeps concurrent first
// requests from running it twice.
void init_update_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
};

// Splits a URL into lower-cased parts that can be compared directly. A URL without a scheme does
// not parse, as no default scheme is allowed, and gives none.
std::optional<UrlParts> update_url_parts(const std::string& url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    // A missing part becomes an empty string, so callers test for emptiness rather than for an
    // error.
    if (curl_url_get(parsed.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return std::string();
    std::string out(value);
    // libcurl allocated the value, so it is copied and then released with curl_free.
    curl_free(value);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  // The default-port flag fills in a port the URL leaves out, so an https URL naming 443 equals
  // one naming none.
  return UrlParts{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

bool update_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr v4{};
  return ::inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// Shared by both callbacks for one transfer. It only points at the caller's sinks and the handle,
// which must outlive curl_easy_perform.
struct StreamState {
  const HeadSink* on_head = nullptr;
  const ChunkSink* on_chunk = nullptr;
  CURL* curl = nullptr;
  bool head_seen = false;
  bool head_stopped = false;
  bool sink_refused = false;

  // The head is over: tell the caller the status and length once.
  bool deliver_head() {
    // Later calls repeat the first decision without asking the sink again; the header callback and
    // each body chunk all come through here.
    if (head_seen) return !head_stopped;
    head_seen = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports -1 for an unknown length, which is passed on as none; 0 remains a real,
    // known length.
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const auto known = length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt;
    head_stopped = !(*on_head)(status, known);
    return !head_stopped;
  }
};

// libcurl passes one header line per call. The empty line ends a head, so the status and length
// are complete by then. Returning anything but the given byte count aborts the transfer.
std::size_t update_header_line(char* data, std::size_t size, std::size_t count, void* out) {
  auto* state = static_cast<StreamState*>(out);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && !state->deliver_head()) return 0;  // 1xx heads are followed by the real one
  }
  return size * count;
}

std::size_t update_body_chunk(char* data, std::size_t size, std::size_t count, void* out) {
  auto* state = static_cast<StreamState*>(out);
  if (!state->deliver_head()) return 0;
  if (!(*state->on_chunk)(std::string_view(data, size * count))) {
    // Recorded because libcurl reports the abort as a plain write error, which stream_get could
    // not tell from other failures.
    state->sink_refused = true;
    return 0;
  }
  return size * count;
}

}  // namespace

std::optional<std::string> refused_update_url(const std::string& url, const std::string& base_url) {
  const auto asked = update_url_parts(url);
  if (!asked || asked->host.empty()) return "URL is not absolute: " + url;
  if (asked->scheme != "https" && !(asked->scheme == "http" && update_loopback_host(asked->host)))
    return "only https:// is allowed for updates: " + url;
  const auto base = update_url_parts(base_url);
  // Scheme, host and port must all equal the base's, so a loopback http URL still needs an http
  // base. A base that does not parse refuses every URL.
  if (!base || base->host != asked->host || base->port != asked->port || base->scheme != asked->scheme)
    return "the URL is not on the update server: " + url;
  return std::nullopt;
}

std::expected<long, UpdateHttpFailure> stream_get(const std::string& url, std::chrono::milliseconds total_limit,
                                                  const HeadSink& on_head, const ChunkSink& on_chunk) {
  init_update_curl();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return std::unexpected(UpdateHttpFailure{UpdateHttpFailure::Stage::Client, "curl could not start"});
  CURL* c = handle.get();
  StreamState state{&on_head, &on_chunk, c};
  std::array<char, CURL_ERROR_SIZE> error_text{};
  // libcurl reads a timeout of 0 as no limit, so zero or negative limits become 1 ms.
  const long limit = std::max<long>(1, static_cast<long>(total_limit.count()));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limit);
  // Connecting gets at most 10 seconds of the total: a 30000 ms limit gives 10000 here, a 3000 ms
  // limit stays 3000.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(limit, 10'000L));
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A redirect comes back as its 3xx status. Following it would reach a URL that
  // refused_update_url never saw.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl require that the certificate names the host asked for.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0')
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text.data());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, update_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, update_body_chunk);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK) {
    if (!state.head_seen) state.deliver_head();  // an answer without a body
    return status;
  }
  // The caller's own stops are sorted out before any error is built, as libcurl reports them as
  // failures too. A stop at the head is a normal result with its status; a refused chunk is a Sink
  // failure without text.
  if (state.head_stopped) return status;
  if (state.sink_refused) return std::unexpected(UpdateHttpFailure{UpdateHttpFailure::Stage::Sink, {}});
  // The buffer starts zeroed, so an empty one means libcurl wrote no detail and the generic text
  // for the code is used.
  std::string text = error_text[0] != '\0' ? std::string(error_text.data()) : std::string(curl_easy_strerror(code));
  const auto stage = state.head_seen ? UpdateHttpFailure::Stage::Body : UpdateHttpFailure::Stage::Request;
  return std::unexpected(UpdateHttpFailure{stage, std::move(text)});
}

// The views point at string literals and stay valid for the whole run.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // Also covers 0, which libcurl gives as the status when no answer arrived.
    default:
      return "<unknown status code>";
  }
}

}  // namespace dorvant::updates
