/*
 * Checks how EV prices reach the charging service by running the real HTTP pricing client against
 * a small server on the loopback interface. A test queues raw HTTP replies, builds a client for
 * the server's address, pushes a price and then reads back the requests the server recorded. The
 * server works on its own thread, so the recorded requests and queued replies are shared under one
 * mutex. The small builder functions make dispensers, nozzles and products with just the fields
 * that the push looks at.
 */
#include "domain/usecases/ev_price_push.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvant::usecases {
namespace {

// A loopback HTTP server: records each request and answers from its queue of canned replies
// (the last one is repeated), one request per connection.
class LoopbackServer {
 public:
  // The parts of one request that the tests compare. A header that was not sent leaves
  // authorization empty.
  struct Request {
    std::string method, path, authorization, body;
  };

  // Port 0 lets the kernel pick a free port, which getsockname then reads back. The socket already
  // listens before the thread starts, so a client may connect as soon as the constructor returns,
  // even if accept has not been reached yet.
  explicit LoopbackServer(std::vector<std::string> replies) : replies_(replies.begin(), replies.end()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the flag is set first, then shutdown wakes the thread blocked in accept,
  // and join waits for it before the mutex and queues it uses are destroyed.
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy taken under the lock, since the server thread may still be appending.
  std::vector<Request> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  // Content-Length is counted from the body itself, so a canned reply cannot disagree with its own
  // length.
  static std::string reply(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  // Handles connections one after another. The loop ends when accept fails, which is how the
  // destructor stops it.
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string in;
      char buf[4096];
      std::size_t header_end = std::string::npos;
      // Total bytes to wait for; it has a meaning only once header_end is known.
      std::size_t need = 0;
      while (true) {
        const auto n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        // The whole buffer is searched after each read because the blank line may be split between
        // two reads.
        if (header_end == std::string::npos && (header_end = in.find("\r\n\r\n")) != std::string::npos) {
          const auto cl = header("content-length", in.substr(0, header_end));
          // The 4 is the blank line itself. With a 200-byte head and a 41-byte body, need is 200 +
          // 4 + 41 = 245. Without a Content-Length the request ends at the blank line.
          need = header_end + 4 + (cl.empty() ? 0 : std::stoul(cl));
        }
        if (header_end != std::string::npos && in.size() >= need) break;
      }
      Request r;
      const auto head = in.substr(0, header_end);
      r.method = head.substr(0, head.find(' '));
      // The text between the first and second space. For "PUT /a HTTP/1.1" the spaces are at 3 and
      // 6, so the length is 6 - 3 - 1 = 2 and the path is "/a".
      r.path = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
      r.authorization = header("authorization", head);
      r.body = in.substr(header_end + 4);
      std::string out;
      {
        // The request is stored before the reply is sent, so a client that has its answer will
        // find its request in requests().
        const std::lock_guard lock(mutex_);
        requests_.push_back(r);
        out = replies_.front();
        if (replies_.size() > 1) replies_.pop_front();
      }
      ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  // Starts at the first line break, which skips the request line. Names are compared in lower
  // case, leading spaces of the value are dropped, and a missing header gives an empty string.
  static std::string header(const std::string& lower_name, const std::string& head) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const auto colon = head.find(':', at);
      const auto end = head.find("\r\n", at);
      // A colon beyond the line end belongs to a later header, so this line has none of its own.
      if (colon == std::string::npos || colon > end) continue;
      std::string name = head.substr(at, colon - at);
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name == lower_name) {
        // The last header has no line break after it, because the head was cut before the blank
        // line; its value then runs to the end.
        auto value = head.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
      }
    }
    return {};
  }

  int fd_ = -1;
  int port_ = 0;
  // Written by the destroying thread and read by the server thread.
  std::atomic<bool> stop_{false};
  // Guards replies_ and requests_.
  std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<Request> requests_;
  std::thread thread_;
};

const std::string kAccepted = LoopbackServer::reply(200, "OK", R"({"success":true,"data":{"id":1},"error":null})");

// The price must be a valid decimal, as the parse result is used unchecked.
records::ProductEntity product(const std::string& id, const char* price) {
  records::ProductEntity p;
  p.id = id;
  p.sale_price = *types::Decimal::parse(price);
  return p;
}

// The tank is present in either case; without a product id its product is left at the default.
records::NozzleEntity nozzle(std::optional<std::uint32_t> connector, std::optional<std::string> product_id) {
  records::NozzleEntity n;
  n.csms_connector_id = connector;
  n.tank = records::TankEntity{};
  if (product_id) n.tank->product = product(*product_id, "0");
  return n;
}

records::DispenserEntity charger(std::optional<std::string> charge_point, std::vector<records::NozzleEntity> nozzles,
                                 records::DispenserType type = records::DispenserType::EvCharger) {
  records::DispenserEntity d;
  d.dispenser_type = type;
  d.csms_charge_point_id = std::move(charge_point);
  d.nozzles = std::move(nozzles);
  return d;
}

// Only connectors 1 and 2 of CP-1 qualify. The others each miss one condition: no connector id,
// another product, no charge point id, a dispenser that is not an EV charger, or a tank without a
// product.
TEST(EvPricePush, SendsTheExactRequestToEveryMatchingConnector) {
  LoopbackServer server({kAccepted});
  const auto client = csms::make_http_pricing_client({server.base_url(), "Bearer token-1"});
  const std::vector dispensers{
      charger("CP-1", {nozzle(1, "ev"), nozzle(std::nullopt, "ev"), nozzle(2, "ev"), nozzle(3, "other")}),
      charger(std::nullopt, {nozzle(4, "ev")}),
      charger("CP-2", {nozzle(5, "ev")}, records::DispenserType::FuelLiquid),
      charger("CP-3", {nozzle(6, std::nullopt)}),
  };
  EXPECT_EQ(push_ev_price_to_csms(client.get(), dispensers, product("ev", "1500")), 2u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/v1/charge-points/CP-1/connectors/1/pricing");
  EXPECT_EQ(requests[1].path, "/api/v1/charge-points/CP-1/connectors/2/pricing");
  EXPECT_EQ(requests[0].authorization, "Bearer token-1");
  // The price is sent in hundredths: 1500 becomes 150000.
  EXPECT_EQ(requests[0].body, R"({"price_per_kwh":150000,"currency":"UZS"})");

  EXPECT_EQ(push_ev_price_to_csms(nullptr, dispensers, product("ev", "1500")), 0u) << "no client, no request";
  // Still the two requests of the first push.
  EXPECT_EQ(server.requests().size(), 2u);
}

// The price is multiplied by 100 and must come out whole: 1500.5 gives 150050, while 0.001 would
// give 0.1 and so has no result. Zero and negative prices are converted like the others.
TEST(EvPricePush, PriceInTiyin) {
  struct Case {
    const char* price;
    std::optional<std::int64_t> tiyin;
  };
  for (const auto& c : std::vector<Case>{{"1500", 150000},
                                         {"1500.5", 150050},
                                         {"1500.50", 150050},
                                         {"0", 0},
                                         {"-2.5", -250},
                                         {"0.001", std::nullopt}})
    EXPECT_EQ(price_per_kwh_tiyin(*types::Decimal::parse(c.price)), c.tiyin) << c.price;
}

TEST(EvPricePush, AnswersAndTheirErrors) {
  struct Case {
    std::string reply;
    std::string error;  // empty: accepted
  };
  // A readable 200 reply counts as accepted even with success false. Error replies show the
  // server's text only when "error" is a string; otherwise the status line is used, as for 404
  // with plain text and 418 with a number.
  const std::vector<Case> cases{
      {kAccepted, ""},
      {LoopbackServer::reply(200, "OK", R"({"success":false,"data":null,"error":"busy"})"), ""},
      {LoopbackServer::reply(401, "Unauthorized", "{}"), "Authentication failed — check API key"},
      {LoopbackServer::reply(403, "Forbidden", ""), "Authentication failed — check API key"},
      {LoopbackServer::reply(500, "Internal Server Error", R"({"success":false,"error":"connector offline"})"),
       "connector offline"},
      {LoopbackServer::reply(404, "Not Found", "no such route"), "HTTP 404 Not Found"},
      {LoopbackServer::reply(418, "Teapot Here", R"({"error":7})"), "HTTP 418 Teapot Here"},
      {LoopbackServer::reply(200, "OK", "not json"), "Failed to parse response: "},
      {LoopbackServer::reply(200, "OK", R"({"data":null})"), "Failed to parse response: "},
  };
  for (const auto& c : cases) {
    LoopbackServer server({c.reply});
    const auto client = csms::make_http_pricing_client({server.base_url(), "key-1"});
    auto done = client->update_connector_pricing("CP-1", 1, {150050});
    if (c.error.empty()) {
      EXPECT_TRUE(done) << c.reply << " → " << done.error().display();
    } else {
      ASSERT_FALSE(done) << c.reply;
      // Compared as a prefix, because the parser's own detail follows the parse message.
      EXPECT_TRUE(done.error().display().starts_with(c.error)) << done.error().display();
    }
    ASSERT_EQ(server.requests().size(), 1u) << "one attempt, no retry";
    EXPECT_EQ(server.requests()[0].authorization, "key-1");
  }
}

// The first connector gets the 500 and the second the accepted reply, so one push is counted
// although two requests went out.
TEST(EvPricePush, AFailedConnectorDoesNotStopTheOthers) {
  LoopbackServer server({LoopbackServer::reply(500, "Internal Server Error", "{}"), kAccepted});
  const auto client = csms::make_http_pricing_client({server.base_url(), "k"});
  const std::vector dispensers{charger("CP-1", {nozzle(1, "ev"), nozzle(2, "ev")})};
  EXPECT_EQ(push_ev_price_to_csms(client.get(), dispensers, product("ev", "1")), 1u);
  EXPECT_EQ(server.requests().size(), 2u);

  // Nobody listening: the connection is refused.
  std::string closed;
  {
    // Lives just long enough to obtain a port that is closed again afterwards.
    LoopbackServer gone({kAccepted});
    closed = gone.base_url();
  }
  auto refused = csms::make_http_pricing_client({closed, "k"})->update_connector_pricing("CP-1", 1, {1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Connection refused — CSMS server not reachable at " + closed);
}

}  // namespace
}  // namespace dorvant::usecases
