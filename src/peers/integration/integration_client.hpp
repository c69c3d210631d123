#pragma once
// The client of the accounting system's Integration API, version 1.1 (libcurl; curl's headers
// stay inside this library). Every call is one request: the base URL + "/v1/" + path, the
// headers Accept, X-Korvane-Api-Version "1.1", X-Request-Id, the bearer token, the device id and
// Content-Type, in that order; a 2xx answer is read as the call's record, any other answer is
// classified into an IntegrationError whose text the sender stores and the screen shows.
//
//   auto client = new_integration_client(url, user, password);   // ClientResult<IntegrationClient>
//   auto ping = ping_receiver(*client);                           // PingInfo or IntegrationError
//   auto login = login_receiver(*client, source);
//   auto results = send_events(*client, token, request, batch_id);
//
// Safe forms: certificates are always verified; plain http:// goes only to a loopback address
// (the test receivers), any other http:// URL fails before anything is sent; redirects are not
// followed, so the password and tokens never reach another address; a token or device id that
// would break the header lines is refused; every request has its connect and total time limits
// and ends at once when the caller's cancel flag is set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/integration_api.hpp"
#include "shared/types/time.hpp"

namespace dorvant::integration {

enum class HttpErrorKind { Auth, NotFound, Forbidden, Locked, MethodNotAllowed };
// "auth", "not_found", "forbidden", "locked", "method_not_allowed".
std::string_view http_error_kind_text(HttpErrorKind kind);

struct IntegrationError {
  enum class Kind { Transport, Http, BadRequest, MethodNotSupported, TokenRejected, TooLarge, Incompatible };
  Kind kind = Kind::Transport;
  std::string message;                       // Transport, Http, Incompatible; BadRequest: the detail
  std::optional<std::uint64_t> retry_after;  // Transport from a non-2xx answer: seconds
  bool server_error = false;                 // Transport: an answer came
  HttpErrorKind http_kind = HttpErrorKind::Auth;

  static IntegrationError transport(std::string message, bool server_error,
                                    std::optional<std::uint64_t> retry_after = std::nullopt);
  static IntegrationError http(HttpErrorKind kind, std::string message);
  static IntegrationError of(Kind kind, std::string message = {});
};

// The text shown and stored: the message; "HTTP 400: " + detail; "метод не поддерживается
// получателем"; "токен отклонён получателем"; "HTTP 413: пакет слишком велик".
std::string integration_error_text(const IntegrationError& error);

template <class T>
using ClientResult = std::expected<T, IntegrationError>;

struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds request_timeout{30'000};
  const std::atomic<bool>* cancel = nullptr;  // when set, a running request ends at once
};

class HttpHandle;  // the connection cache of one client (curl inside)

struct IntegrationClient {
  std::string base_url;  // trimmed, without trailing "/"
  std::string username;
  std::string password;
  std::optional<std::string> device_id;
  HttpClientSettings settings;
  std::shared_ptr<HttpHandle> http;
};

[[nodiscard]] ClientResult<IntegrationClient> new_integration_client(std::string_view base_url, std::string username,
                                                                     std::string password);
[[nodiscard]] ClientResult<IntegrationClient> with_timeouts(IntegrationClient client, std::chrono::milliseconds connect,
                                                            std::chrono::milliseconds request);
// Request time-out t, connect time-out min(t, 10 s).
[[nodiscard]] ClientResult<IntegrationClient> with_request_timeout(ClientResult<IntegrationClient> client,
                                                                   std::chrono::milliseconds t);
IntegrationClient with_device_id(IntegrationClient client, std::string device_id);
// The flag that cuts the client's requests short (the sender's stop).
IntegrationClient with_cancel(IntegrationClient client, const std::atomic<bool>* cancel);
std::string endpoint_url(const IntegrationClient& client, std::string_view path);

// GET /v1/ping; a receiver that demands authorisation, names another service or lacks version
// 1.1 is Incompatible.
[[nodiscard]] ClientResult<records::PingInfo> ping_receiver(const IntegrationClient& client);
[[nodiscard]] ClientResult<records::LoginInfo> login_receiver(const IntegrationClient& client,
                                                              const records::EventSource& source);
[[nodiscard]] ClientResult<void> logout_receiver(const IntegrationClient& client, const std::string& token);
// One result per event, in the events' order, each repeating its event's id.
[[nodiscard]] ClientResult<std::vector<records::EventResult>> send_events(const IntegrationClient& client,
                                                                          const std::optional<std::string>& token,
                                                                          const records::EventsRequest& request,
                                                                          const std::optional<std::string>& request_id);
// The same request written beforehand: `body` is `events_request_body` of a request whose source
// names `device_id` and whose events have `event_ids`, in order.
[[nodiscard]] ClientResult<std::vector<records::EventResult>> send_events_body(
    const IntegrationClient& client, const std::optional<std::string>& token, const std::string& device_id,
    std::string_view body, std::span<const std::string> event_ids, const std::optional<std::string>& request_id);
// The compact JSON text `send_events` posts for `request`.
[[nodiscard]] std::string events_request_body(const records::EventsRequest& request);
// One event of a request as it is written: its envelope and, when not empty, its data as JSON text
// that reads as one value (the caller has checked it), written as it stands in place of the
// envelope's `data`.
struct EventToWrite {
  const records::EventEnvelope* envelope = nullptr;
  std::string_view data_text;
};
// The compact JSON text of the request of `source` and `events`: the record's own compact form,
// byte for byte, where no data is given as text.
[[nodiscard]] std::string events_request_body(const records::EventSource& source, std::span<const EventToWrite> events);
// The events answer read from its text: what the general JSON reader of `records::EventsResponse`
// reads, with its errors. The plain form the receiver writes (no escape in any text, no member
// other than the record's, none twice) is read by a reader made for it, with room for `expected`
// results (the batch's events).
[[nodiscard]] types::JsonResult<records::EventsResponse> read_events_response(std::string_view text,
                                                                              std::size_t expected = 0);
// A not-found answer is MethodNotSupported here.
[[nodiscard]] ClientResult<records::ReconcileResponse> reconcile_receiver(const IntegrationClient& client,
                                                                          const std::optional<std::string>& token,
                                                                          const records::ReconcileRequest& request);

// The first Retry-After value as whole seconds: visible ASCII only, blanks trimmed, digits with
// one optional "+"; a date or anything else gives none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// A non-2xx answer as an error: the body's `code` decides first, then the status.
IntegrationError map_http_error(const IntegrationClient& client, long status, std::optional<std::uint64_t> retry_after,
                                std::string_view text, std::string_view path, bool unsupported_on_not_found,
                                types::UtcTime now);

}  // namespace dorvant::integration
