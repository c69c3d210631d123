#pragma once
// The update server's HTTP client (libcurl; curl's headers stay inside this library). One GET per
// call, streamed to the caller's sink, with one total time limit from connecting until the whole
// body has arrived.
//
//   auto refused = refused_update_url(url, base);              // none when the URL may be asked
//   auto got = stream_get(url, limit, on_head, on_chunk);      // the status, or where it failed
//
// Safe forms: certificates are always verified (the trusted CA file is SSL_CERT_FILE when set);
// a URL is asked only over https on the update server's own host and port (plain http only to a
// loopback address, for the tests' servers); redirects are not followed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dorvant::updates {

struct UpdateHttpFailure {
  enum class Stage {
    Client,   // the client could not be made
    Request,  // no answer came (name, connection, TLS, time limit, unusable URL)
    Body,     // the answer's body broke off (connection lost, time limit)
    Sink,     // the caller's sink refused (its own text is kept by the caller)
  };
  Stage stage = Stage::Request;
  std::string text;
};

// Called once when the answer's head has arrived: the status and the Content-Length (none when
// the server sent none). Returning false ends the request without reading the body.
using HeadSink = std::function<bool(long status, std::optional<std::uint64_t> length)>;
// Called for each chunk of the body in arrival order; returning false ends the request (Sink).
using ChunkSink = std::function<bool(std::string_view chunk)>;

// Why `url` may not be asked of the update server at `base_url`: not https (or http to a
// loopback address), or another host or port than the base's. None when it may.
std::optional<std::string> refused_update_url(const std::string& url, const std::string& base_url);

// One GET without a body or headers of its own. The answer's status once the request completed
// (the head sink may have stopped it early), or where and why it failed.
std::expected<long, UpdateHttpFailure> stream_get(const std::string& url, std::chrono::milliseconds total_limit,
                                                  const HeadSink& on_head, const ChunkSink& on_chunk);

// The standard reason phrase of a status ("Internal Server Error"), or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace dorvant::updates
