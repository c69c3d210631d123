#pragma once
// The HTTP requests of pairing (libcurl), in their safe form:
//   - every request has a time limit (30 s unless the caller gives another);
//   - certificates are always verified (against the file DORVANT_SYNC_CA_FILE names when the installation
//     sets it, the same CA the sync engine trusts);
//   - plain http:// only to a loopback host, or anywhere when the installation allows it
//     (DORVANT_ALLOW_PLAIN_HTTP=1); another http:// URL fails before anything is sent;
//   - redirects are followed by hand, at most 5, under the same scheme rule; a redirect to
//     another origin (scheme, host or port) drops the credential headers.
//
//   auto answer = pairing::http_request({"POST", url, {{"Authorization", "Bearer " + token}}, body});
//   if (!answer) ...                 // no answer: answer.error() is the transport's text
//   if (answer->status == 204) ...

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::pairing {

inline constexpr std::string_view kAllowPlainHttpVariable = "DORVANT_ALLOW_PLAIN_HTTP";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpOptions {
  std::chrono::milliseconds timeout{30'000};
  std::chrono::milliseconds connect_timeout{10'000};
  bool allow_plain_http = false;              // http:// to any host, not only loopback
  const std::atomic<bool>* cancel = nullptr;  // when set, a running request ends at once
  std::optional<std::string> ca_file;         // the CA certificates (PEM) to verify against
};

// The options of this installation: 30 s, plain http:// as DORVANT_ALLOW_PLAIN_HTTP says, the CA of
// DORVANT_SYNC_CA_FILE.
HttpOptions installation_http_options();

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> json_body;  // sent as application/json
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// The answer of the server, or a General error with the transport's text when none came (a
// refused URL, no connection, TLS, the time limit).
types::Result<HttpAnswer> http_request(HttpRequest request, const HttpOptions& options = {});

// "500 Internal Server Error"; a code without a standard phrase: "599 <unknown status code>".
std::string status_with_reason(long status);

// True for http(s) URLs whose host is 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_url(std::string_view url);

}  // namespace dorvant::pairing
