/*
 * Serves the front end, pictures of the data folder and a command channel over HTTP and WebSocket
 * on one loopback port. `listen` binds the port and `run` then works one io_context, where each
 * connection is a `serve` coroutine that answers plain requests in turn or hands an upgraded one
 * to a `WsSession`. The session passes commands to the core and queues the answers, which come
 * back through a post to the io thread. Connection and session state carries no lock, since only
 * that thread touches it; the core pointer is atomic, and `emit` and `stop` post their work there.
 */
#include "tools/headless/bridge_server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <deque>
#include <iostream>
#include <vector>

#include "commands/reply_room.hpp"
#include "app/asset_lookup.hpp"
#include "tools/headless/directory_assets.hpp"
#include "tools/headless/wire.hpp"

namespace dorvant::headless {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Completes an awaited operation with its error code as the first tuple element instead of
// throwing, so the coroutines below test `ec` and end with `co_return`.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Splits at the last colon, so "[::1]:8080" gives host "::1" and port 8080. Port 0 is accepted and
// lets `listen` take a port of the system's choosing.
std::expected<std::pair<std::string, std::uint16_t>, std::string> parse_host_port(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected("expected HOST:PORT, got \"" + std::string(text) + "\"");
  auto host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto port_text = text.substr(colon + 1);
  std::uint16_t port = 0;
  // `from_chars` reports "70000" as out of range and an empty port as invalid; the end pointer
  // catches trailing text such as "80x".
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || host.empty())
    return std::unexpected("expected HOST:PORT, got \"" + std::string(text) + "\"");
  return std::pair{std::string(host), port};
}

namespace {

// Compares in time independent of where the texts differ.
bool same_secret(std::string_view given, std::string_view expected) {
  // An empty expected secret matches nothing, not even an empty given one. Only texts of equal
  // length reach the loop, which visits every byte and collects the differences in `diff`.
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// The first `token` parameter, percent-decoded. "/?token=" gives an empty text, "/?token" without
// "=" gives nothing.
std::optional<std::string> query_token(std::string_view target) {
  auto url = boost::urls::parse_origin_form(target);
  if (!url) return std::nullopt;
  auto params = url->params();
  auto it = params.find("token");
  if (it == params.end() || !(*it).has_value) return std::nullopt;
  return std::string((*it).value);
}

// Matches ".." only as a whole path part: "/a/../b" and "/a/.." hold, "/a..b" does not.
bool has_dot_dot_part(std::string_view key) {
  return key == "/.." || key.find("/../") != std::string_view::npos || key.ends_with("/..");
}

using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

// The answer keeps the connection open only if the request did, which `serve` reads back after
// writing; refused upgrades override it.
HttpResponse plain(const HttpRequest& req, http::status status, std::string_view text) {
  HttpResponse res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.keep_alive(req.keep_alive());
  res.body() = text;
  res.prepare_payload();
  return res;
}

// Answers GET and HEAD for the front end. The key is checked before the lookup, so a path with a
// ".." part or a backslash is refused with 403 rather than reported as not found.
HttpResponse serve_file(const HttpRequest& req, const DirectoryAssets& assets) {
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    return plain(req, http::status::method_not_allowed, "method not allowed\n");
  auto url = boost::urls::parse_origin_form(req.target());
  if (!url) return plain(req, http::status::bad_request, "bad request\n");
  auto key = app::asset_key_for_path(url->encoded_path());
  if (!key) return plain(req, http::status::bad_request, "bad request\n");
  if (has_dot_dot_part(*key) || key->find('\\') != std::string::npos)
    return plain(req, http::status::forbidden, "forbidden\n");
  auto asset = app::resolve_asset(assets, url->encoded_path());
  if (!asset) return plain(req, http::status::not_found, "not found\n");
  HttpResponse res{http::status::ok, req.version()};
  res.set(http::field::content_type, asset->content_type);
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  if (req.method() == http::verb::get) res.body() = std::move(asset->bytes);
  res.prepare_payload();
  // HEAD leaves the body empty, for which `prepare_payload` sets length 0; the real size must be
  // set after it. `bytes` is still intact here, as only GET moves it out.
  if (req.method() == http::verb::head) res.content_length(asset->bytes.size());
  return res;
}

// The folders of the data folder whose files the page may show, below "/data/".
constexpr std::string_view kDataPrefix = "/data/";
// The first path part must be one of these names exactly; adding a name here opens that folder of
// the data folder to the page.
constexpr std::array<std::string_view, 2> kPageFolders{"product_images", "logos"};

// "/data/product_images/a.png?token=TOKEN": a picture of the data folder, for the page that holds
// the token; a key that leaves its folder, or a link planted in it that does, is not served.
HttpResponse serve_data_file(const HttpRequest& req, const BridgeOptions& options, bool token_ok) {
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    return plain(req, http::status::method_not_allowed, "method not allowed\n");
  if (!token_ok) return plain(req, http::status::unauthorized, "token required\n");
  auto url = boost::urls::parse_origin_form(req.target());
  if (!url) return plain(req, http::status::bad_request, "bad request\n");
  // The checks below work on the decoded path, so "%2e%2e" is judged as "..".
  const std::string path = url->path();  // decoded
  // `serve` calls this only for targets that begin with the prefix, so the cut is in range.
  // "/data/logos/a%20b.png" leaves "logos/a b.png": folder "logos", key "/a b.png".
  std::string_view rest = std::string_view(path).substr(kDataPrefix.size());
  const auto slash = rest.find('/');
  const auto folder = rest.substr(0, slash);
  // Without a slash there is no file name: "/data/logos" is not found although its folder is
  // listed.
  if (slash == std::string_view::npos || std::ranges::find(kPageFolders, folder) == kPageFolders.end())
    return plain(req, http::status::not_found, "not found\n");
  const auto key = rest.substr(slash);
  if (!is_confined_key(key)) return plain(req, http::status::forbidden, "forbidden\n");
  auto bytes = DirectoryAssets(options.data_dir / std::string(folder)).get(key);
  if (!bytes) return plain(req, http::status::not_found, "not found\n");
  // Only pictures the page shows by their leading bytes: never a page or a script of this origin.
  auto type = app::content_type_for(key, *bytes);
  if (type != "image/png" && type != "image/jpeg" && type != "image/gif" && type != "image/webp")
    return plain(req, http::status::not_found, "not found\n");
  HttpResponse res{http::status::ok, req.version()};
  res.set(http::field::content_type, type);
  // Keeps the browser to the declared type instead of guessing another from the content.
  res.set("X-Content-Type-Options", "nosniff");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  // Taken before the body is moved out, since HEAD needs it after `prepare_payload`.
  const auto size = bytes->size();
  if (req.method() == http::verb::get) res.body() = std::move(*bytes);
  res.prepare_payload();
  if (req.method() == http::verb::head) res.content_length(size);
  return res;
}

}  // namespace

// Declared ahead because `Impl` lists sessions while the session's inline methods use `Impl`'s
// members.
class WsSession;

// State shared by the accept loop, the connections and the sessions. `options` must stay declared
// before `assets`, which the constructor builds from it after `o` has been moved away.
struct BridgeServer::Impl {
  BridgeOptions options;
  DirectoryAssets assets;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io, SIGINT, SIGTERM};
  // Null until `set_core`; commands that arrive before then are answered with "app_starting".
  std::atomic<app::Core*> core{nullptr};
  // io thread only:
  std::vector<std::weak_ptr<WsSession>> sessions;  // open WebSockets, past their handshake
  // Counts plain HTTP connections and WebSockets alike, as `serve` lasts as long as either.
  std::size_t open_connections = 0;
  std::vector<std::string> own_origins;  // set by `listen`

  explicit Impl(BridgeOptions o) : options(std::move(o)), assets(options.assets_dir) {}

  // A page may open a WebSocket only from the runner's own address; a client that is not a
  // browser sends no Origin at all.
  bool origin_allowed(std::string_view origin) const {
    return origin.empty() || std::ranges::find(own_origins, origin) != own_origins.end();
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(tcp::socket socket);
  void broadcast(const std::string& line);
};

// One WebSocket client, which must be owned by a `shared_ptr`. `serve` holds it while it reads and
// `write_queued` while it writes; the session list and the core's callbacks hold weak pointers, so
// a late answer finds it gone instead of keeping it alive.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(BridgeServer::Impl& server, beast::tcp_stream stream)
      : server_(server), ws_(std::move(stream)), wake_(ws_.get_executor()) {}

  asio::awaitable<void> run(HttpRequest req) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(server_.options.limits.max_message_bytes);
    auto [ec] = co_await ws_.async_accept(req, kNoThrow);
    if (ec) co_return;
    // Events reach a session only from here on: a frame written while the handshake is under
    // way would go out before the upgrade's answer, masked as a client's, and the browser
    // would fail the connection.
    std::erase_if(server_.sessions, [](const auto& weak) { return weak.expired(); });
    // Ended sessions leave expired entries behind; they are swept out above whenever a new one
    // joins.
    server_.sessions.push_back(weak_from_this());
    while (!closed_) {
      // A client that sends faster than the core answers waits here (TCP pushes back on it)
      // instead of piling up commands in the core's queue.
      while (in_flight_ >= server_.options.limits.max_in_flight && !closed_) {
        // With no expiry in reach, only `cancel` ends this wait. The loop then checks the count
        // again, and as both run on the io thread, no answer can slip in between check and wait.
        wake_.expires_at(asio::steady_timer::time_point::max());
        co_await wake_.async_wait(kNoThrow);
      }
      if (closed_) co_return;
      beast::flat_buffer buffer;
      auto [read_ec, n] = co_await ws_.async_read(buffer, kNoThrow);
      // A closed connection ends here as well, as a failed read.
      if (read_ec) co_return;
      handle(beast::buffers_to_string(buffer.data()));
    }
  }

  // Queues one message; io thread only. A client that stops reading would make the queue grow
  // without end: past the limit its connection is dropped. One message alone, however large,
  // is always sent.
  void send(std::string text) {
    // `queued_bytes_` includes the message being written. With a limit of 100, 80 waiting plus a
    // new 30 make 110 and drop the client; 500 on an empty queue equals its own size and goes out.
    if (closed_) return;
    queued_bytes_ += text.size();
    if (queued_bytes_ > server_.options.limits.max_queued_bytes && queued_bytes_ > text.size()) {
      std::cerr << "dorvant-headless: closing a WebSocket that does not read its answers (" << queued_bytes_
                << " bytes waiting)\n";
      drop();
      return;
    }
    queue_.push_back(std::move(text));
    if (writing_) return;
    // The stream allows one write at a time. Set before the spawn, the flag makes further messages
    // join the queue instead of starting a second writer.
    writing_ = true;
    asio::co_spawn(ws_.get_executor(), write_queued(shared_from_this()), asio::detached);
  }

 private:
  // Starts one command without waiting for its answer. Malformed text gets an error answer and the
  // connection stays open.
  void handle(const std::string& text) {
    auto request = parse_request(text);
    if (!request) {
      send(invalid_request_text(request.error()));
      return;
    }
    auto* core = server_.core.load();
    if (!core) {
      send(answer_text({false, "\"app_starting\""}, request->id_json));
      return;
    }
    // The callback may run on another thread or after the client has left. It therefore carries
    // its own copy of the executor and touches the session only inside the posted handler.
    std::weak_ptr<WsSession> weak = shared_from_this();
    auto executor = ws_.get_executor();
    ++in_flight_;
    core->invoke(std::move(request->cmd), std::move(request->args_json),
                 [weak, executor, id = std::move(request->id_json)](commands::Reply reply) {
                   std::string line = answer_text(reply, id);
                   // Must follow `answer_text`, which still reads the reply's JSON.
                   commands::give_back_reply_room(std::move(reply.json));
                   asio::post(executor, [weak, line = std::move(line)]() mutable {
                     auto self = weak.lock();
                     if (!self) return;
                     --self->in_flight_;
                     // The count is lowered first, so a reader held at the limit finds room when
                     // it wakes.
                     self->wake_.cancel();
                     self->send(std::move(line));
                   });
                 });
  }

  // Ends the connection at once: queued answers are dropped, pending reads and writes end.
  void drop() {
    // Closing the socket makes pending operations complete with an error, which ends the reader
    // and the writer; the flag stops both loops and later sends.
    closed_ = true;
    queue_.clear();
    queued_bytes_ = 0;
    wake_.cancel();
    beast::get_lowest_layer(ws_).close();
  }

  // Static with `self` as a parameter, so the coroutine's frame keeps the session alive until the
  // last write is over.
  static asio::awaitable<void> write_queued(std::shared_ptr<WsSession> self) {
    while (!self->queue_.empty() && !self->closed_) {
      // Moved into the frame because the buffer must outlast the write, while `drop` may clear the
      // queue meanwhile.
      std::string text = std::move(self->queue_.front());
      self->queue_.pop_front();
      self->ws_.text(true);
      auto [ec, n] = co_await self->ws_.async_write(asio::buffer(text), kNoThrow);
      // `drop` may have reset the count to 0 during the write; the minimum keeps the unsigned
      // value from wrapping.
      self->queued_bytes_ -= std::min(self->queued_bytes_, text.size());
      if (ec) {
        self->queue_.clear();
        self->queued_bytes_ = 0;
        break;
      }
    }
    // Nothing suspends between the last look at the queue and this line, so a message cannot be
    // left behind without a writer.
    self->writing_ = false;
  }

  BridgeServer::Impl& server_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer wake_;  // wakes the reader when an answer came back
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;  // queued and being written
  std::size_t in_flight_ = 0;     // commands sent to the core, not yet answered
  bool writing_ = false;
  bool closed_ = false;
};

asio::awaitable<void> BridgeServer::Impl::accept_loop() {
  using namespace std::chrono_literals;
  asio::steady_timer pause(io);
  std::chrono::milliseconds delay{0};
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kNoThrow);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      // Out of descriptors (EMFILE, ENFILE) or memory: the connection stays in the backlog and
      // the acceptor would wake again at once. Wait, longer each time, until one is freed.
      delay = std::clamp(delay * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
      pause.expires_after(delay);
      co_await pause.async_wait(kNoThrow);
      continue;
    }
    delay = 0ms;
    // Above the limit the client is accepted and closed at once, without an HTTP answer.
    if (open_connections >= options.limits.max_connections) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    ++open_connections;  // given back when `serve` ends
    asio::co_spawn(io, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> BridgeServer::Impl::serve(tcp::socket socket) {
  // Gives the connection's place back on every way out of the coroutine.
  struct Release {
    std::size_t& count;
    ~Release() { --count; }
  } release{open_connections};
  beast::tcp_stream stream(std::move(socket));
  // Kept across requests, because a read may already bring in the start of the next one.
  beast::flat_buffer buffer;
  for (;;) {
    HttpRequest req;
    // Renewed per request: 30 seconds cover waiting for it, reading it and writing its answer, so
    // an idle kept-alive connection ends too.
    stream.expires_after(std::chrono::seconds(30));
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kNoThrow);
    if (ec) co_return;
    if (websocket::is_upgrade(req)) {
      if (!origin_allowed(req[http::field::origin])) {
        auto res = plain(req, http::status::forbidden, "origin not allowed\n");
        res.keep_alive(false);
        co_await http::async_write(stream, res, kNoThrow);
        co_return;
      }
      auto token = query_token(req.target());
      if (!token || !same_secret(*token, options.token)) {
        auto res = plain(req, http::status::unauthorized, "token required\n");
        res.keep_alive(false);
        co_await http::async_write(stream, res, kNoThrow);
        co_return;
      }
      // The WebSocket stream brings its own timeouts, set in `run`; the 30 seconds above would
      // otherwise cut the session off.
      stream.expires_never();
      auto session = std::make_shared<WsSession>(*this, std::move(stream));
      // Awaited rather than spawned, so the session counts as an open connection until it ends.
      co_await session->run(std::move(req));
      co_return;
    }
    const bool data = req.target().starts_with(kDataPrefix);
    auto token = data ? query_token(req.target()) : std::nullopt;
    auto res =
        data ? serve_data_file(req, options, token && same_secret(*token, options.token)) : serve_file(req, assets);
    auto [write_ec, written] = co_await http::async_write(stream, res, kNoThrow);
    if (write_ec || !res.keep_alive()) co_return;
  }
}

void BridgeServer::Impl::broadcast(const std::string& line) {
  // `send` may drop a session but never changes this list, so the loop's iterators hold.
  for (auto& weak : sessions)
    if (auto session = weak.lock()) session->send(line);
}

BridgeServer::BridgeServer(BridgeOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where `Impl` is complete, as its `unique_ptr` requires.
BridgeServer::~BridgeServer() = default;

std::expected<std::uint16_t, std::string> BridgeServer::listen() {
  if (impl_->options.token.empty()) return std::unexpected("a token is required");
  boost::system::error_code ec;
  auto address = asio::ip::make_address(impl_->options.host, ec);
  if (ec) return std::unexpected("not an IP address: " + impl_->options.host);
  if (!address.is_loopback()) return std::unexpected("only a loopback address is allowed: " + impl_->options.host);
  tcp::endpoint endpoint{address, impl_->options.port};
  auto& acceptor = impl_->acceptor;
  // Each call returns its error code, so the chain stops at the first failure with `ec` describing
  // it.
  if (acceptor.open(endpoint.protocol(), ec) || acceptor.set_option(asio::socket_base::reuse_address(true), ec) ||
      acceptor.bind(endpoint, ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec))
    return std::unexpected("cannot listen on " + impl_->options.host + ": " + ec.message());
  // Read back from the socket, since a requested port 0 has been replaced by the real one.
  auto port = acceptor.local_endpoint().port();
  auto host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  impl_->own_origins = {"http://" + host + ":" + std::to_string(port), "http://localhost:" + std::to_string(port)};
  return port;
}

void BridgeServer::set_core(app::Core* core) { impl_->core = core; }

void BridgeServer::emit(std::string_view event, std::string_view payload_json) {
  // The line is built before posting, so the caller's views need to last only for this call. The
  // bare pointer holds because the handler runs only inside the io_context that `Impl` owns.
  asio::post(impl_->io, [impl = impl_.get(), line = event_text(event, payload_json)] { impl->broadcast(line); });
}

// Blocks the calling thread, which becomes the io thread, until `stop` or a signal. When `stop`
// cancels the signal wait, the handler gets an error and does not stop twice.
void BridgeServer::run() {
  impl_->signals.async_wait([this](const boost::system::error_code& ec, int) {
    if (!ec) stop();
  });
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->io.run();
}

void BridgeServer::stop() {
  // Posted so that the acceptor is closed on the io thread. `io.stop` makes `run` return without
  // finishing pending work: answers still queued are not written and WebSockets get no closing
  // handshake.
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->signals.cancel(ignored);
    impl->io.stop();
  });
}

}  // namespace dorvant::headless
