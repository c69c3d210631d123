// Bridge mode of the real runner: loopback WebSocket with a token, and the front-end build
// served over HTTP on the same port.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <fstream>

#include "tools/support/child_process.hpp"

namespace dorvant::headless {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr const char* kToken = "s3cret-token";

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dist_ = make_dir(tmp_, "dist");
    std::filesystem::create_directories(dist_ / "assets");
    std::ofstream(dist_ / "index.html") << "<!doctype html><title>front</title>";
    std::ofstream(dist_ / "assets" / "index-1.js") << "export const x = 1;";
    std::ofstream(tmp_.path() / "secret.txt") << "do not serve";
    runner_ = std::make_unique<dorvant::testing::ChildProcess>(
        std::vector<std::string>{std::getenv("DORVANT_HEADLESS"), "--data-dir", (tmp_.path() / "station").string(),
                                 "--ws", "127.0.0.1:0", "--token", kToken, "--assets", dist_.string()},
        std::map<std::string, std::string>{{"XDG_DATA_HOME", make_dir(tmp_, "xdg").string()},
                                           {"HOME", make_dir(tmp_, "home").string()},
                                           {"NO_COLOR", "1"}});
    auto line = runner_->read_line(30s);
    ASSERT_TRUE(line && line->starts_with("{\"listening\":\"127.0.0.1:")) << (line ? *line : "no line");
    port_ = static_cast<unsigned short>(std::stoi(line->substr(line->rfind(':') + 1)));
  }

  void TearDown() override {
    if (runner_) {
      ::kill(runner_->pid(), SIGTERM);
      EXPECT_EQ(runner_->wait_exit(30s), 0);
    }
  }

  http::response<http::string_body> get(const std::string& target) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
  }

  // Opens a WebSocket at `target`; the HTTP status of a refused handshake, 101 when open.
  int open_ws(websocket::stream<tcp::socket>& ws, const std::string& target) {
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    websocket::response_type res;
    beast::error_code ec;
    ws.handshake(res, "127.0.0.1", target, ec);
    return static_cast<int>(res.result_int());
  }

  static std::string exchange(websocket::stream<tcp::socket>& ws, const std::string& text) {
    ws.write(asio::buffer(text));
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  dorvant::testing::TempDir tmp_;
  std::filesystem::path dist_;
  std::unique_ptr<dorvant::testing::ChildProcess> runner_;
  unsigned short port_ = 0;
};

TEST_F(BridgeTest, WebSocketNeedsTheToken) {
  asio::io_context io;
  for (std::string target : {"/", "/?token=", "/?token=wrong", "/?token=s3cret-toke", "/?other=s3cret-token"}) {
    websocket::stream<tcp::socket> ws(io);
    EXPECT_EQ(open_ws(ws, target), 401) << target;
  }
}

TEST_F(BridgeTest, CommandsOverWebSocketEchoTheirId) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_EQ(open_ws(ws, std::string("/?token=") + kToken), 101);
  EXPECT_EQ(exchange(ws, R"({"id":1,"cmd":"get_version","args":{}})"), R"({"id":1,"reply":"0.5.6"})");
  EXPECT_EQ(exchange(ws, R"({"id":"b","cmd":"no_such_command"})"),
            R"({"id":"b","error":"Command no_such_command not found"})");
  EXPECT_TRUE(exchange(ws, "[1]").starts_with(R"({"error":"invalid request: )"));
  EXPECT_EQ(exchange(ws, R"({"id":2,"cmd":"get_name"})"), R"({"id":2,"reply":"dorvant"})");
}

TEST_F(BridgeTest, ServesTheBuildAndNothingOutsideIt) {
  struct Case {
    std::string target;
    int status;
    std::string type;
    std::string body;
  };
  const Case cases[] = {
      {"/", 200, "text/html", "<!doctype html><title>front</title>"},
      {"/assets/index-1.js", 200, "text/javascript", "export const x = 1;"},
      {"/assets/index-1.js?token=x", 200, "text/javascript", "export const x = 1;"},
      {"/orders/42", 200, "text/html", "<!doctype html><title>front</title>"},  // a route of the front end
      {"/../secret.txt", 403, "", ""},
      {"/%2e%2e/secret.txt", 403, "", ""},
      {"/assets/%2E%2E/%2e%2e/secret.txt", 403, "", ""},
      {"/assets/..%2f..%2fsecret.txt", 403, "", ""},
  };
  for (const auto& c : cases) {
    auto res = get(c.target);
    EXPECT_EQ(res.result_int(), static_cast<unsigned>(c.status)) << c.target;
    EXPECT_EQ(res.body().find("do not serve"), std::string::npos) << c.target;
    if (c.status != 200) continue;
    EXPECT_EQ(res[http::field::content_type], c.type) << c.target;
    EXPECT_EQ(res.body(), c.body) << c.target;
  }
}

TEST(BridgeOptions, OnlyLoopbackIsAccepted) {
  dorvant::testing::TempDir tmp;
  for (std::string address : {"0.0.0.0:0", "192.0.2.1:0", "localhost:0"}) {
    dorvant::testing::ChildProcess runner({std::getenv("DORVANT_HEADLESS"), "--data-dir", tmp.path().string(), "--ws",
                                           address, "--token", kToken, "--assets", tmp.path().string()},
                                          {{"HOME", tmp.path().string()}});
    EXPECT_EQ(runner.wait_exit(30s), 2) << address;
  }
}

}  // namespace
}  // namespace dorvant::headless
