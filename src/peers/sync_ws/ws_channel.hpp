#pragma once
// The sync session's WebSocket: a client over TLS (certificates verified against the system's
// roots and an optional extra CA file, host name checked), or plain ws:// to a loopback host
// (another host only when the plain transport is allowed explicitly).
//
//   auto channel = WsChannel::connect("wss://central.example/api/v1/ws/sync", options);
//   if (!channel) return "WebSocket connect error: " + channel.error().text();
//   (*channel)->send_text(serialize_client_message(PingMessage{}));
//   auto frame = (*channel)->next_frame(std::chrono::seconds(10));
//
// One thread uses a channel at a time. A frame wait that times out leaves its read pending, so
// the next wait gets the frame that arrives later; nothing is lost between waits. When the
// options name a cancel flag, every wait (connect, write, read) ends within 100 ms of it being
// set, as if its time were up; `close` still sends its close frame.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/session_steps.hpp"

namespace dorvant::sync_ws {

struct WsEndpoint {
  bool tls = true;
  std::string host;
  std::string port;
  std::string target;  // path and query, "/" at least
};

// "wss://host[:port]/path" or "ws://…"; any other scheme or a missing host is a General error.
types::Result<WsEndpoint> parse_ws_url(std::string_view url);

// "localhost", 127.0.0.0/8 and "::1" (with or without brackets).
bool is_loopback_host(std::string_view host);

struct WsClientOptions {
  // A CA certificate (PEM) trusted besides the system's roots.
  std::optional<std::filesystem::path> extra_ca_file;
  // ws:// to a host that is not loopback.
  bool allow_plain_remote = false;
  // Resolve, connect, TLS and WebSocket handshakes together.
  std::chrono::milliseconds connect_timeout{30'000};
  // A frame write that does not finish in time fails.
  std::chrono::milliseconds write_timeout{30'000};
  // Above zero: when nothing arrives for half of it a ping goes out, and when nothing (no pong
  // either) arrives for all of it the pending read fails, so a half-open connection is noticed.
  std::chrono::milliseconds keepalive{0};
  // Set by the owner to cut every wait short (the engine's stop); null: waits run their time.
  const std::atomic<bool>* cancel = nullptr;
};

// The options from the environment: DORVANT_SYNC_CA_FILE (an extra trusted CA) and
// DORVANT_SYNC_ALLOW_PLAIN=1 (ws:// to any host).
WsClientOptions ws_options_from_environment();

struct WsFrame {
  enum class Kind : std::uint8_t { Text, Other, Timeout, Closed, Ended, Error };
  Kind kind = Kind::Timeout;
  std::string text;  // Text: the message; Error: the client's error text
};

class WsChannel final : public sync::SyncChannel {
 public:
  [[nodiscard]] static types::Result<std::unique_ptr<WsChannel>> connect(std::string_view url,
                                                                         const WsClientOptions& options);
  ~WsChannel() override;
  WsChannel(const WsChannel&) = delete;
  WsChannel& operator=(const WsChannel&) = delete;

  [[nodiscard]] types::Result<void> send_text(const std::string& text) override;
  // The next server message within 30 s of the last frame; other frames are passed over.
  [[nodiscard]] types::Result<sync::ServerMessage> read_message() override;

  // The next frame (text, binary, close …) within `limit`.
  WsFrame next_frame(std::chrono::milliseconds limit);
  // Sends a close frame (best effort, bounded) and shuts the connection.
  void close();

 private:
  struct Impl;
  explicit WsChannel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

inline constexpr std::chrono::seconds kSyncReadTimeout{30};

}  // namespace dorvant::sync_ws
