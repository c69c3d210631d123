/*
 * Runs an HTTP and WebSocket service on one loopback port, with connections served by a single
 * thread that runs the io_context. Each accepted socket has one request read from it, which either
 * becomes an event stream or gets a reply, after which the same socket is read again. Public
 * methods reach this state by two routes: settings, counters and the request log under the mutex,
 * streams and held replies by work posted to the io thread. The mutex is not recursive, so code
 * that already holds it must not call anything that locks it.
 */
#include "fakes/csms_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace dorvant::fakes {

namespace csms_net = boost::asio;
namespace csms_http = boost::beast::http;
namespace csms_wsp = boost::beast::websocket;
using CsmsTcp = csms_net::ip::tcp;

namespace {

constexpr std::string_view kCsmsStreamPath = "/api/v1/notifications/ws";

// Returns the raw value without percent-decoding, and the first match wins. For key "limit" in
// "/t?page=2&limit=5", "page=2" is passed over and "5" is returned. The "=" in the comparison
// keeps "page" from matching "page_size=5". A missing key gives an empty string.
std::string csms_query_value(const std::string& target, const std::string& key) {
  const auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::size_t at = q + 1;
  while (at < target.size()) {
    // The last pair has no "&" after it, so npos is clamped to the size; `at` then becomes size +
    // 1 and ends the loop.
    const auto end = std::min(target.find('&', at), target.size());
    const auto pair = target.substr(at, end - at);
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return {};
}

bool csms_command_path(std::string_view method, std::string_view path) {
  return method == "POST" &&
         (path.ends_with("/remote-start") || path.ends_with("/remote-stop") || path.ends_with("/force-stop"));
}

bool csms_path_matches(std::string_view pattern, std::string_view path) {
  while (true) {
    const auto p_end = std::min(pattern.find('/'), pattern.size());
    const auto s_end = std::min(path.find('/'), path.size());
    const auto p_seg = pattern.substr(0, p_end);
    if (p_seg != "*" && p_seg != path.substr(0, s_end)) return false;
    if (p_end == pattern.size() || s_end == path.size()) return p_end == pattern.size() && s_end == path.size();
    pattern.remove_prefix(p_end + 1);
    path.remove_prefix(s_end + 1);
  }
}

struct CsmsRoute {
  std::string method;
  std::string path;
  CsmsHandler handler;
};

}  // namespace

// One event stream: reads (so pings are answered) unless the service is silent, writes in turn.
class CsmsStream : public std::enable_shared_from_this<CsmsStream> {
 public:
  explicit CsmsStream(CsmsTcp::socket socket) : ws_(std::move(socket)) {}
  csms_wsp::stream<CsmsTcp::socket>& ws() { return ws_; }

  // The front of the queue is the message being written, so a size of 1 after the push means no
  // write was running and one must be started. Otherwise the write's completion picks this text
  // up; Beast allows only one outstanding write per stream.
  void send(std::string text) {
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write_next();
  }
  void read_next() {
    // Beast also allows only one outstanding read, and set_silent(false) calls this on streams
    // that may already be reading.
    if (reading_ || closed_) return;
    reading_ = true;
    ws_.async_read(buffer_, [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
      self->reading_ = false;
      // What clients send is thrown away; without this the buffer would grow with each message.
      self->buffer_.consume(self->buffer_.size());
      if (ec) {
        self->closed_ = true;
        return;
      }
      if (!self->silent()) self->read_next();
    });
  }
  // Closes the TCP socket under the WebSocket layer, so the peer sees the connection end with no
  // close frame. Pending reads and writes then complete with an error, and their handlers keep the
  // object alive until they have run.
  void drop() {
    closed_ = true;
    boost::beast::error_code ignored;
    ws_.next_layer().shutdown(CsmsTcp::socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
  }
  bool closed() const { return closed_; }
  // Must be set before the first read completes, as calling an empty std::function throws. The
  // server's version locks the Impl mutex, so don't call it with that mutex held.
  std::function<bool()> silent;

 private:
  void write_next() {
    if (closed_ || queue_.empty()) return;
    ws_.text(true);
    // Asio doesn't copy the text, so the string must stay at the front of the queue until the
    // handler pops it. Adding to the back of a deque leaves references to its elements valid.
    ws_.async_write(csms_net::buffer(queue_.front()),
                    [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
                      self->queue_.pop_front();
                      if (ec) {
                        self->closed_ = true;
                        self->queue_.clear();
                        return;
                      }
                      self->write_next();
                    });
  }

  csms_wsp::stream<CsmsTcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool reading_ = false;
  bool closed_ = false;
};

struct CsmsServer::Impl {
  // Declared ahead of everything that holds a socket: members are destroyed in reverse order, and
  // sockets need their io_context until they are gone.
  csms_net::io_context io;
  CsmsTcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::vector<CsmsRequest> requests;
  // Empty means the default "Accepted" body.
  std::optional<std::pair<int, std::string>> command_answer;
  std::vector<CsmsRoute> routes;
  std::vector<std::string> transactions;
  std::size_t per_page = 100;
  int connections = 0;
  bool silent = false;
  bool hold_commands = false;
  // Touched only on the io thread.
  std::vector<std::shared_ptr<CsmsStream>> streams;
  // Each entry owns its socket and reply, so the connection stays open while it waits, and its
  // next request is not read until the reply has been written.
  std::vector<std::function<void()>> held_replies;

  void accept() {
    acceptor.async_accept([this](boost::beast::error_code ec, CsmsTcp::socket socket) {
      // An error, such as the acceptor being closed by the destructor, ends the accept loop.
      if (ec) return;
      serve(std::make_shared<CsmsTcp::socket>(std::move(socket)));
      accept();
    });
  }

  void serve(const std::shared_ptr<CsmsTcp::socket>& socket) {
    auto buffer = std::make_shared<boost::beast::flat_buffer>();
    auto request = std::make_shared<csms_http::request<csms_http::string_body>>();
    csms_http::async_read(
        *socket, *buffer, *request, [this, socket, buffer, request](boost::beast::error_code ec, std::size_t) {
          if (ec) return;
          // The target must equal the path exactly; an upgrade request with a query string is
          // answered as ordinary HTTP.
          if (csms_wsp::is_upgrade(*request) && request->target() == kCsmsStreamPath) {
            open_stream(socket, request);
            return;
          }
          bool held_by_route = false;
          // Comes before the decision to hold, so the request is logged and its route's handler
          // has run even when the reply is kept back.
          auto reply = std::make_shared<csms_http::response<csms_http::string_body>>(answer(*request, held_by_route));
          auto write = [this, socket, buffer, reply] {
            csms_http::async_write(*socket, *reply,
                                   [this, socket, buffer, reply](boost::beast::error_code werr, std::size_t) {
                                     if (werr || !reply->keep_alive()) {
                                       boost::beast::error_code ignored;
                                       socket->shutdown(CsmsTcp::socket::shutdown_send, ignored);
                                       return;
                                     }
                                     serve(socket);
                                   });
          };
          const std::string target(request->target());
          bool held = false;
          {
            std::lock_guard lock(mutex);
            // Decided by method and path alone, so a command answered by the test's own route is
            // held too.
            held = hold_commands &&
                   csms_command_path(request->method_string(), std::string_view(target).substr(0, target.find('?')));
          }
          if (held || held_by_route) {
            held_replies.push_back(std::move(write));
          } else {
            write();
          }
        });
  }

  void open_stream(const std::shared_ptr<CsmsTcp::socket>& socket,
                   const std::shared_ptr<csms_http::request<csms_http::string_body>>& request) {
    auto stream = std::make_shared<CsmsStream>(std::move(*socket));
    stream->silent = [this] {
      std::lock_guard lock(mutex);
      return silent;
    };
    stream->ws().async_accept(*request, [this, stream](boost::beast::error_code ec) {
      if (ec) return;
      {
        std::lock_guard lock(mutex);
        // Counted just before the stream joins the list, yet a push made after seeing the new
        // count still reaches it: the posted work can't run until this handler has returned.
        ++connections;
      }
      // Streams that ended by themselves are removed only here, so other users of the list must
      // check closed().
      std::erase_if(streams, [](const auto& s) { return s->closed(); });
      streams.push_back(stream);
      // A silent service accepts the connection and then says nothing, answers nothing.
      if (stream->silent()) return;
      stream->send(R"({"type":"connected","message":"Connected to notifications"})");
      stream->read_next();
    });
  }

  csms_http::response<csms_http::string_body> answer(const csms_http::request<csms_http::string_body>& request,
                                                     bool& held) {
    const std::string target(request.target());
    const std::string method(request.method_string());
    CsmsRequest seen{method, target, std::string(request[csms_http::field::authorization]), request.body(),
                     std::nullopt};
    if (const auto type = request.find(csms_http::field::content_type); type != request.end())
      seen.content_type = std::string(type->value());
    int status = 200;
    std::string body;
    {
      std::lock_guard lock(mutex);
      requests.push_back(seen);
      const auto path = target.substr(0, target.find('?'));
      // Searched from the back so that the newest matching route wins.
      const auto own = std::find_if(routes.rbegin(), routes.rend(), [&](const CsmsRoute& r) {
        return r.method == method && csms_path_matches(r.path, path);
      });
      const bool command = csms_command_path(method, path);
      if (own != routes.rend()) {
        auto said = own->handler(seen);
        status = said.status;
        body = std::move(said.body);
        held = said.hold;
      } else if (method == "GET" && path == "/health") {
        body = R"({"status":"healthy","version":"1.0.0","uptime_seconds":5,)"
               R"("database":{"status":"healthy","message":null},"connected_charge_points":1})";
      } else if (method == "GET" && path == "/api/v1/charge-points") {
        body = R"({"success":true,"data":[],"error":null})";
      } else if (method == "GET" && path == "/api/v1/transactions") {
        // The leading "0" lets stoul accept a missing value: "" becomes page 0, raised to 1, while
        // "3" reads as "03" and gives 3.
        const auto page = std::max<std::size_t>(1, std::stoul("0" + csms_query_value(target, "page")));
        // Rounds up: 250 transactions at 100 a page give 349 / 100 = 3 pages. An empty list still
        // reports one page.
        const auto pages = std::max<std::size_t>(1, (transactions.size() + per_page - 1) / per_page);
        body = R"({"items":[)";
        // Page 3 of those 250 covers 200 to 249; a page past the end gives an empty list. The page
        // size is the one set by the test, not the query's limit.
        for (std::size_t i = (page - 1) * per_page; i < std::min(transactions.size(), page * per_page); ++i) {
          if (i != (page - 1) * per_page) body += ",";
          body += transactions[i];
        }
        body += R"(],"total":)" + std::to_string(transactions.size()) + R"(,"page":)" + std::to_string(page) +
                R"(,"limit":)" + std::to_string(per_page) + R"(,"total_pages":)" + std::to_string(pages) + "}";
      } else if (command) {
        if (command_answer) {
          status = command_answer->first;
          body = command_answer->second;
        } else {
          body = R"({"success":true,"data":{"status":"Accepted","message":null},"error":null})";
        }
      } else {
        status = 404;
        body = R"({"success":false,"data":null,"error":"Not found"})";
      }
    }
    csms_http::response<csms_http::string_body> reply{static_cast<csms_http::status>(status), request.version()};
    reply.set(csms_http::field::content_type, "application/json");
    reply.keep_alive(request.keep_alive());
    reply.body() = std::move(body);
    // Sets Content-Length from the body, so it must follow the body's assignment.
    reply.prepare_payload();
    return reply;
  }

  template <class F>
  void on_io(F work) {
    csms_net::post(io, std::move(work));
  }
};

CsmsServer::CsmsServer() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system pick a free port, which is read back after the bind.
  const CsmsTcp::endpoint at(csms_net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(csms_net::socket_base::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when the context has no work.
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

CsmsServer::~CsmsServer() {
  // Streams belong to the io thread, so they are dropped there. Stopping the context makes run()
  // return, and the join must finish before impl_ is destroyed. Replies still held are never sent.
  impl_->on_io([this] {
    boost::beast::error_code ignored;
    impl_->acceptor.close(ignored);
    for (const auto& s : impl_->streams) s->drop();
    impl_->streams.clear();
    impl_->io.stop();
  });
  impl_->thread.join();
}

std::string CsmsServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string CsmsServer::ws_url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + std::string(kCsmsStreamPath);
}

std::vector<CsmsRequest> CsmsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<CsmsRequest> CsmsServer::requests_to(const std::string& method, const std::string& prefix) const {
  auto all = requests();
  std::erase_if(all, [&](const auto& r) { return r.method != method || !r.target.starts_with(prefix); });
  return all;
}

void CsmsServer::answer_commands(int status, std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->command_answer = std::make_pair(status, std::move(body));
}

void CsmsServer::hold_commands(bool hold) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->hold_commands = hold;
  }
  if (!hold) {
    // The flag is cleared first, so a request that still saw it set has stored its reply by the
    // time this runs on the same thread. A reply held by a route later on waits for another
    // hold_commands(false).
    impl_->on_io([this] {
      auto waiting = std::move(impl_->held_replies);
      impl_->held_replies.clear();
      for (auto& write : waiting) write();
    });
  }
}

void CsmsServer::route(std::string method, std::string path, CsmsHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(CsmsRoute{std::move(method), std::move(path), std::move(handler)});
}

void CsmsServer::answer(std::string method, std::string path, int status, std::string body) {
  route(std::move(method), std::move(path),
        [said = CsmsAnswer{status, std::move(body)}](const CsmsRequest&) { return said; });
}

void CsmsServer::set_transactions(std::vector<std::string> transactions, std::size_t per_page) {
  std::lock_guard lock(impl_->mutex);
  impl_->transactions = std::move(transactions);
  // At least 1, since the page count divides by it.
  impl_->per_page = std::max<std::size_t>(per_page, 1);
}

int CsmsServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

int CsmsServer::open_streams() const {
  std::promise<int> count;
  auto done = count.get_future();
  // Capturing locals by reference works because get() blocks until the count is set. Called from
  // the io thread, for instance in a route handler, it would wait forever.
  impl_->on_io([&] {
    count.set_value(
        static_cast<int>(std::ranges::count_if(impl_->streams, [](const auto& s) { return !s->closed(); })));
  });
  return done.get();
}

void CsmsServer::push(const std::string& text) {
  // The text is copied, as the caller's string may be gone when the work runs.
  impl_->on_io([this, text] {
    for (const auto& s : impl_->streams)
      if (!s->closed() && !s->silent()) s->send(text);
  });
}

void CsmsServer::drop_streams() {
  impl_->on_io([this] {
    for (const auto& s : impl_->streams) s->drop();
    impl_->streams.clear();
  });
}

void CsmsServer::set_silent(bool silent) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->silent = silent;
  }
  if (!silent) {
    impl_->on_io([this] {
      // Streams opened during the silence have no read yet and start one now; those already
      // reading return at once. The skipped greeting is not sent afterwards.
      for (const auto& s : impl_->streams) s->read_next();
    });
  }
}

// Polls on the caller's thread without the lock, so `done` may call the server's own methods.
bool CsmsServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check, so a condition met during the final sleep counts and a zero limit still tests
  // once.
  return done();
}

}  // namespace dorvant::fakes
