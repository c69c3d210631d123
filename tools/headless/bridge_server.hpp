#pragma once
// Bridge mode: one loopback port that speaks the runner's JSON objects over WebSocket (a
// connection must name the token in its query, "/?token=TOKEN", and a page may connect only
// from the runner's own origin) and serves the front-end build of a folder over plain HTTP,
// so a browser runs the real front end against the core. The pictures the page may show of the
// data folder (below "product_images" and "logos") are served at "/data/<that path>?token=TOKEN",
// as the desktop window reads them from its data folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core_api.hpp"
#include "shared/host/peer.hpp"

namespace dorvant::headless {

// What one runner grants its clients; beyond these a client is refused or dropped, so that a
// client that floods or stops reading cannot exhaust the runner.
struct BridgeLimits {
  std::size_t max_connections = 64;          // open TCP connections, HTTP and WebSocket
  std::size_t max_queued_bytes = 16u << 20;  // answers and events waiting for one WebSocket
  // Commands of one WebSocket the core has not answered. The calls the peers' lanes hold count
  // here too: the core bounds them (shared/host/peer.hpp), and with room for that many beyond
  // the 32 a hung peer never keeps a sale on the same WebSocket unread.
  std::size_t max_in_flight = 32 + host::peer_calls_waiting_at_most();
  std::size_t max_message_bytes = 16u << 20;  // one message from the client
};

struct BridgeOptions {
  std::string host = "127.0.0.1";  // must be a loopback address
  std::uint16_t port = 0;          // 0: any free port
  std::string token;               // required, not empty
  std::filesystem::path assets_dir;
  BridgeLimits limits;
  std::filesystem::path data_dir;  // the core's data folder, whose pictures "/data/..." serves
};

// "127.0.0.1:8080" → host and port; an error text otherwise.
std::expected<std::pair<std::string, std::uint16_t>, std::string> parse_host_port(std::string_view text);

class BridgeServer {
 public:
  explicit BridgeServer(BridgeOptions options);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Binds and listens; the port actually bound, or why it cannot.
  std::expected<std::uint16_t, std::string> listen();
  // The core that answers; set before `run`, must outlive it.
  void set_core(app::Core* core);
  // Sends an event to every open WebSocket. Any thread.
  void emit(std::string_view event, std::string_view payload_json);
  // Serves until `stop` or SIGINT/SIGTERM.
  void run();
  // Any thread.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace dorvant::headless
