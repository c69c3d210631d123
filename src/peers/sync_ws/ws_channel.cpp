/*
 * Turns Beast's asynchronous WebSocket operations into blocking calls with deadlines, all run on
 * the calling thread. A connect parses the address, refuses a plain remote one unless the options
 * allow it, then resolves, connects and shakes hands under one deadline. Each operation starts a
 * handler that sets a flag, and `pump` runs the io_context until that flag is set, time is up or a
 * cancel is seen. Sends and reads share that io_context, so a read left pending by one call may
 * complete during another, and its result is kept for the next frame wait.
 */
#include "peers/sync_ws/ws_channel.hpp"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <algorithm>
#include <cstdlib>

#include "shared/types/try.hpp"

namespace dorvant::sync_ws {
namespace {

namespace ws_net = boost::asio;
namespace ws_beast = boost::beast;
namespace ws_proto = boost::beast::websocket;
using WsTcp = boost::asio::ip::tcp;
using WsTlsSocket = ws_proto::stream<ws_beast::ssl_stream<ws_beast::tcp_stream>>;
using WsPlainSocket = ws_proto::stream<ws_beast::tcp_stream>;
using WsSteady = std::chrono::steady_clock;

// 256 MiB, 268,435,456 bytes. Beast fails the read of a larger message, which `next_frame` then
// reports as an Error frame.
constexpr std::size_t kWsMessageLimit = std::size_t{256} * 1024 * 1024;
// A wait that may be cancelled looks at the cancel flag at least this often.
constexpr std::chrono::milliseconds kWsCancelSlice{100};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

types::Result<WsEndpoint> parse_ws_url(std::string_view url) {
  WsEndpoint ep;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    ep.tls = false;
    rest = url.substr(5);
  } else {
    return std::unexpected(types::AppError::General("unsupported WebSocket address: " + std::string(url)));
  }
  const auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  ep.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (ep.target.front() == '?') ep.target.insert(ep.target.begin(), '/');
  // User information before the last '@' is dropped: it reaches neither the resolver nor the Host
  // header.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  // The brackets tell an IPv6 address's own colons from the one before the port. They are stripped
  // here, so `host` holds the bare address.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::unexpected(types::AppError::General("invalid WebSocket address: " + std::string(url)));
    ep.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    ep.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
  } else {
    ep.host = std::string(authority);
  }
  if (ep.host.empty())
    return std::unexpected(types::AppError::General("invalid WebSocket address: " + std::string(url)));
  ep.port = port.empty() ? (ep.tls ? "443" : "80") : std::string(port);
  return ep;
}

// Judges the text alone and resolves nothing: a name other than "localhost" is not loopback, even
// if it would resolve to 127.0.0.1.
bool is_loopback_host(std::string_view host) {
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (lower_ascii(host) == "localhost") return true;
  boost::system::error_code ec;
  const auto address = ws_net::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

// An empty CA variable counts as unset, and just the exact value "1" allows plain remote hosts
// ("true" does not). The other options keep their defaults.
WsClientOptions ws_options_from_environment() {
  WsClientOptions options;
  if (const char* ca = std::getenv("DORVANT_SYNC_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
  if (const char* plain = std::getenv("DORVANT_SYNC_ALLOW_PLAIN"); plain != nullptr)
    options.allow_plain_remote = std::string_view(plain) == "1";
  return options;
}

struct WsChannel::Impl {
  ws_net::io_context io;  // first: outlives the sockets and the handlers it holds
  ws_net::ssl::context tls{ws_net::ssl::context::tls_client};
  std::unique_ptr<WsTlsSocket> tls_ws;
  std::unique_ptr<WsPlainSocket> plain_ws;
  WsClientOptions options;
  ws_beast::flat_buffer buffer;
  // A read is in one of three states: idle (both flags false), pending, or done with its result
  // not yet taken. `next_frame` starts a read only from idle, since Beast permits one outstanding
  // read per stream.
  bool read_pending = false;
  bool read_done = false;
  ws_beast::error_code read_ec;

  // `connect` creates exactly one of the two sockets before anything calls this. The callable must
  // compile for both stream types.
  template <class F>
  decltype(auto) with_ws(F&& f) {
    if (tls_ws) return f(*tls_ws);
    return f(*plain_ws);
  }

  ws_beast::tcp_stream& tcp() {
    if (tls_ws) return ws_beast::get_lowest_layer(*tls_ws);
    return ws_beast::get_lowest_layer(*plain_ws);
  }

  // The options are copied but the flag is reached through its pointer, so the owner must keep it
  // alive as long as the channel is used.
  bool cancelled() const { return options.cancel != nullptr && options.cancel->load(); }

  // Runs handlers until `done` or the deadline; false when the deadline came first, nothing is
  // left to wait for, or (`cancellable`) the owner's cancel flag was set.
  bool pump(const bool& done, WsSteady::time_point deadline, bool cancellable = true) {
    // An io_context that ran out of work stays stopped and would run nothing more until restarted.
    if (io.stopped()) io.restart();
    // Handlers that are already due run before the cancel flag or the deadline is looked at, so a
    // finished operation counts as done even when its time is up.
    io.poll();
    while (!done) {
      if (cancellable && cancelled()) return false;
      if (io.stopped()) io.restart();
      // In slices, so that a cancel is seen while nothing arrives.
      const auto until =
          cancellable && options.cancel != nullptr ? std::min(deadline, WsSteady::now() + kWsCancelSlice) : deadline;
      if (io.run_one_until(until) == 0 && !done) {
        // Zero handlers run can just mean that a 100 ms slice passed. The wait gives up when the
        // real deadline has come, or when the context stopped because no work is left that could
        // set `done`.
        if (WsSteady::now() >= deadline || io.stopped()) return false;
      }
    }
    return true;
  }

  // Closing the socket makes its pending operations complete with an error, though their handlers
  // run only in a later `pump`. Errors are ignored because the socket may already be closed.
  void abort_socket() {
    ws_beast::error_code ignored;
    tcp().socket().shutdown(WsTcp::socket::shutdown_both, ignored);
    tcp().socket().close(ignored);
  }

  // Each step of the connect, bounded by the one deadline.
  types::Result<void> open(const WsEndpoint& ep, WsSteady::time_point deadline) {
    ws_beast::error_code ec;
    bool done = false;
    WsTcp::resolver resolver(io);
    WsTcp::resolver::results_type endpoints;
    resolver.async_resolve(ep.host, ep.port, [&](const ws_beast::error_code& e, WsTcp::resolver::results_type r) {
      ec = e;
      endpoints = std::move(r);
      done = true;
    });
    if (!pump(done, deadline)) {
      resolver.cancel();
      return std::unexpected(types::AppError::General("resolve timed out"));
    }
    if (ec) return std::unexpected(types::AppError::General(ec.message()));
    // Runs one asynchronous operation to its end. The handler takes extra arguments because the
    // connect also passes the chosen endpoint, while the handshakes pass just the error.
    const auto step = [&](auto&& start) -> types::Result<void> {
      done = false;
      start([&](const ws_beast::error_code& e, auto&&...) {
        ec = e;
        done = true;
      });
      if (!pump(done, deadline)) {
        abort_socket();
        // The handler refers to `ec` and `done` on this stack frame, so the aborted operation gets
        // up to a second to finish before they go. This wait ignores the cancel flag, which may be
        // the very reason for being here.
        const bool finished = pump(done, WsSteady::now() + std::chrono::seconds(1), false);
        (void)finished;
        return std::unexpected(types::AppError::General("connect timed out"));
      }
      if (ec) return std::unexpected(types::AppError::General(ec.message()));
      return {};
    };
    if (auto r = step([&](auto h) { tcp().async_connect(endpoints, h); }); !r) return r;
    // Each message is one small write answered by the server: without this, Nagle's wait for
    // the ACK that the peer delays costs about 40 ms a round trip.
    tcp().socket().set_option(WsTcp::no_delay(true), ec);
    if (ec) return std::unexpected(types::AppError::General("TCP_NODELAY: " + ec.message()));
    if (tls_ws) {
      auto& tls_stream = tls_ws->next_layer();
      // The server name travels in the first handshake message, so it must be set before the
      // handshake starts.
      if (SSL_set_tlsext_host_name(tls_stream.native_handle(), ep.host.c_str()) != 1)
        return std::unexpected(types::AppError::General("TLS: cannot set the server name"));
      tls_stream.set_verify_mode(ws_net::ssl::verify_peer);
      // Chain verification alone would accept a valid certificate issued for some other host; this
      // ties it to the host from the address.
      tls_stream.set_verify_callback(ws_net::ssl::host_name_verification(ep.host));
      if (auto r = step([&](auto h) { tls_stream.async_handshake(ws_net::ssl::stream_base::client, h); }); !r) return r;
    }
    // The Host header names the port only when it is not the scheme's default: "h" for wss on 443,
    // "h:8443" for wss on 8443.
    const bool default_port = ep.port == (ep.tls ? "443" : "80");
    const std::string host_header = default_port ? ep.host : ep.host + ":" + ep.port;
    return with_ws([&](auto& ws) -> types::Result<void> {
      auto timeouts = ws_proto::stream_base::timeout::suggested(ws_beast::role_type::client);
      // Beast's suggested client settings have no idle timeout, so with a keepalive of zero a
      // silent connection is not noticed here.
      if (options.keepalive.count() > 0) {
        timeouts.idle_timeout = options.keepalive;
        timeouts.keep_alive_pings = true;
      }
      ws.set_option(timeouts);
      ws.read_message_max(kWsMessageLimit);
      return step([&](auto h) { ws.async_handshake(host_header, ep.target, h); });
    });
  }

  void start_read() {
    read_pending = true;
    read_done = false;
    // Clearing is allowed because no read is pending and `next_frame` has already copied the
    // previous message out.
    buffer.clear();
    with_ws([&](auto& ws) {
      ws.async_read(buffer, [this](const ws_beast::error_code& ec, std::size_t) {
        read_ec = ec;
        read_done = true;
        read_pending = false;
      });
    });
  }
};

WsChannel::WsChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WsChannel::~WsChannel() {
  if (impl_) impl_->abort_socket();
}

types::Result<std::unique_ptr<WsChannel>> WsChannel::connect(std::string_view url, const WsClientOptions& options) {
  const auto ep = DORVANT_TRY(parse_ws_url(url));
  // Checked before any name is resolved or socket opened, so a refused address causes no network
  // traffic.
  if (!ep.tls && !options.allow_plain_remote && !is_loopback_host(ep.host))
    return std::unexpected(types::AppError::General("plain ws:// is allowed only to a loopback host, not " + ep.host));
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (ep.tls) {
    ws_beast::error_code ec;
    impl->tls.set_default_verify_paths(ec);
    if (options.extra_ca_file) {
      impl->tls.load_verify_file(options.extra_ca_file->string(), ec);
      if (ec)
        return std::unexpected(types::AppError::General("TLS: cannot load CA file " + options.extra_ca_file->string() +
                                                        ": " + ec.message()));
    }
    impl->tls.set_verify_mode(ws_net::ssl::verify_peer);
    impl->tls_ws = std::make_unique<WsTlsSocket>(impl->io, impl->tls);
  } else {
    impl->plain_ws = std::make_unique<WsPlainSocket>(impl->io);
  }
  // On failure `impl` is destroyed with its io_context, which discards handlers still queued
  // without running them.
  DORVANT_TRY(impl->open(ep, WsSteady::now() + options.connect_timeout));
  return std::unique_ptr<WsChannel>(new WsChannel(std::move(impl)));
}

// Blocks until the message is written. After a timeout or a cancel the socket is closed, because a
// partly written frame cannot be resumed; the channel is then of no further use. Both cases give
// the same error text.
types::Result<void> WsChannel::send_text(const std::string& text) {
  auto& d = *impl_;
  bool done = false;
  ws_beast::error_code ec;
  d.with_ws([&](auto& ws) {
    ws.text(true);
    ws.async_write(ws_net::buffer(text), [&](const ws_beast::error_code& e, std::size_t) {
      ec = e;
      done = true;
    });
  });
  if (!d.pump(done, WsSteady::now() + d.options.write_timeout)) {
    d.abort_socket();
    // The write refers to the caller's `text` and to the locals here, so the aborted operation is
    // given time to finish before they go out of scope.
    const bool finished = d.pump(done, WsSteady::now() + std::chrono::seconds(1), false);
    (void)finished;
    return std::unexpected(types::AppError::General("write timed out"));
  }
  if (ec) return std::unexpected(types::AppError::General(ec.message()));
  return {};
}

WsFrame WsChannel::next_frame(std::chrono::milliseconds limit) {
  auto& d = *impl_;
  // A read left over from an earlier wait is picked up again, and one that completed during a
  // `send_text` is returned at once without waiting.
  if (!d.read_pending && !d.read_done) d.start_read();
  // A cancel also comes back as Timeout: with a limit of 10 s and the flag set after 3 s, the call
  // returns at about 3.1 s at the latest.
  if (!d.read_done && !d.pump(d.read_done, WsSteady::now() + limit)) return {WsFrame::Kind::Timeout, {}};
  // Taking the result returns the read to idle, so the next call starts a new one.
  d.read_done = false;
  const auto ec = d.read_ec;
  if (ec) {
    if (ec == ws_proto::error::closed) return {WsFrame::Kind::Closed, {}};
    if (ec == ws_net::error::eof || ec == ws_beast::http::error::end_of_stream ||
        ec == ws_net::ssl::error::stream_truncated)
      return {WsFrame::Kind::Ended, {}};
    return {WsFrame::Kind::Error, ec.message()};
  }
  const bool text = d.with_ws([](auto& ws) { return ws.got_text(); });
  if (!text) return {WsFrame::Kind::Other, {}};
  return {WsFrame::Kind::Text, ws_beast::buffers_to_string(d.buffer.data())};
}

types::Result<sync::ServerMessage> WsChannel::read_message() {
  for (;;) {
    // Each turn gets a fresh 30 s, so a frame that is passed over restarts the limit. A cancelled
    // wait ends with the read timeout error too.
    auto frame = next_frame(kSyncReadTimeout);
    switch (frame.kind) {
      case WsFrame::Kind::Timeout:
        return std::unexpected(types::AppError::General("Read timeout (30s)"));
      case WsFrame::Kind::Ended:
        return std::unexpected(types::AppError::General("Stream ended"));
      case WsFrame::Kind::Error:
        return std::unexpected(types::AppError::General("Read error: " + frame.text));
      case WsFrame::Kind::Closed:
        return std::unexpected(types::AppError::General("Connection closed"));
      case WsFrame::Kind::Other:
        continue;
      case WsFrame::Kind::Text: {
        auto message = sync::parse_server_message(frame.text);
        if (!message) return std::unexpected(types::AppError::General("Parse error: " + message.error().message));
        return std::move(*message);
      }
    }
  }
}

void WsChannel::close() {
  auto& d = *impl_;
  bool done = false;
  d.with_ws([&](auto& ws) {
    ws.async_close(ws_proto::close_code::normal, [&](const ws_beast::error_code&) { done = true; });
  });
  // Not cancellable, because a stop usually has the flag set already and the close frame would
  // otherwise be cut off. After at most 2 s the socket is shut, whether or not the server
  // answered.
  const bool closed = d.pump(done, WsSteady::now() + std::chrono::seconds(2), false);
  (void)closed;
  d.abort_socket();
}

}  // namespace dorvant::sync_ws
