// Bridge mode of the real runner: loopback WebSocket with a token, and the front-end build
// served over HTTP on the same port.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <sys/resource.h>

#include <fstream>
#include <thread>

#include "tools/headless/bridge_server.hpp"
#include "tools/support/child_process.hpp"
#include "tools/support/headless_runner.hpp"

namespace dorvant::headless {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Goes into request targets as it is, so it must hold no character that needs escaping in a query.
// The refusal cases spell out variants of it, such as the value one letter short.
constexpr const char* kToken = "s3cret-token";

// One line of /proc/PID/status ("VmRSS", "VmHWM") in KiB; -1 when missing.
long proc_status_kib(pid_t pid, std::string_view field) {
  // The colon right after the field keeps a name that merely begins with it from matching. From
  // "VmHWM:   5120 kB" the text after the colon goes to stol, which skips the blanks and stops at
  // the unit: 5120. For a process that is gone the file does not open, the loop never runs and the
  // result is -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stol(line.substr(field.size() + 1));
  return -1;
}

// User and system CPU time a process has used so far.
std::chrono::milliseconds cpu_time(pid_t pid) {
  // Fractions of a millisecond are cut off. The total only grows, so a caller takes two readings
  // and subtracts them.
  const auto used = dorvant::testing::process_cpu_ms(pid);
  return std::chrono::milliseconds(static_cast<long>(used.user_ms + used.system_ms));
}

// Gives each test its own runner process, data folder and port. SetUp returns once the runner has
// announced its port, so a test can connect at once; TearDown asks it to stop and expects exit
// code 0, which makes a clean shutdown part of every test here.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { start_runner(0); }

  // Starts the runner; `open_files` > 0 lowers its descriptor limit to that many.
  void start_runner(int open_files) {
    dist_ = make_dir(tmp_, "dist");
    std::filesystem::create_directories(dist_ / "assets");
    std::ofstream(dist_ / "index.html") << "<!doctype html><title>front</title>";
    std::ofstream(dist_ / "assets" / "index-1.js") << "export const x = 1;";
    // Lies one level above the served folder, where a single ".." would reach it. The tests search
    // the answers for its text.
    std::ofstream(tmp_.path() / "secret.txt") << "do not serve";
    std::vector<std::string> argv{std::getenv("DORVANT_HEADLESS"),
                                  "--data-dir",
                                  (tmp_.path() / "station").string(),
                                  "--ws",
                                  "127.0.0.1:0",
                                  "--token",
                                  kToken,
                                  "--assets",
                                  dist_.string()};
    if (open_files > 0) {
      // The shell lowers the limit for itself and then exec puts the runner in its place, so the
      // limit carries over and pid() is the runner's own: signals and /proc readings hit the right
      // process. The single quotes keep a path with blanks whole, so no argument may contain a
      // single quote.
      std::string command = "ulimit -n " + std::to_string(open_files) + " && exec";
      for (const auto& arg : argv) command += " '" + arg + "'";
      argv = {"/bin/sh", "-c", command};
    }
    runner_ = std::make_unique<dorvant::testing::ChildProcess>(
        argv, std::map<std::string, std::string>{{"XDG_DATA_HOME", make_dir(tmp_, "xdg").string()},
                                                 {"HOME", make_dir(tmp_, "home").string()},
                                                 {"NO_COLOR", "1"}});
    auto line = runner_->read_line(30s);
    // A failed assertion leaves only this function. A test that calls it directly has to wrap the
    // call in ASSERT_NO_FATAL_FAILURE, or it would go on with a stale port.
    ASSERT_TRUE(line && line->starts_with("{\"listening\":\"127.0.0.1:")) << (line ? *line : "no line");
    port_ = static_cast<unsigned short>(std::stoi(line->substr(line->rfind(':') + 1)));
  }

  void TearDown() override {
    if (runner_) {
      ::kill(runner_->pid(), SIGTERM);
      EXPECT_EQ(runner_->wait_exit(30s), 0);
    }
  }

  // Uses a new connection for each request and sends the target unchanged, without resolving ".."
  // or percent escapes as a browser might, so the server sees exactly what the test wrote.
  // Connection and read errors throw and fail the test.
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

  // Opens a WebSocket at `target`, as a page of `origin` when given; the HTTP status of a
  // refused handshake, 101 when open.
  int open_ws(websocket::stream<tcp::socket>& ws, const std::string& target, const std::string& origin = "") {
    // Throws when the connection itself fails; only the handshake reports through an error code,
    // because a refusal is a result the tests want to look at.
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    // The decorator edits the upgrade request, so it has to be set before the handshake. Without
    // an origin the header is left out altogether, not sent empty.
    if (!origin.empty())
      ws.set_option(websocket::stream_base::decorator(
          [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    websocket::response_type res;
    beast::error_code ec;
    ws.handshake(res, "127.0.0.1", target, ec);
    return static_cast<int>(res.result_int());
  }

  // Useful only after start_runner has set the port; before that it would name port 0.
  std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // True when the runner still answers a command on a new WebSocket.
  bool still_answers() {
    // Covers the whole path: a free connection, the token check and a command's answer. A refused
    // handshake gives false, while a failed connect or read throws.
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    if (open_ws(ws, std::string("/?token=") + kToken) != 101) return false;
    return exchange(ws, R"({"id":9,"cmd":"get_name"})") == R"({"id":9,"reply":"dorvant"})";
  }

  static std::string exchange(websocket::stream<tcp::socket>& ws, const std::string& text) {
    // Takes the next message as the answer to this one, so no earlier answer may be left unread on
    // the socket.
    ws.write(asio::buffer(text));
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  // Declared before the runner and therefore destroyed after it, so the folder outlives the
  // process that works in it.
  dorvant::testing::TempDir tmp_;
  std::filesystem::path dist_;
  std::unique_ptr<dorvant::testing::ChildProcess> runner_;
  unsigned short port_ = 0;
};

TEST_F(BridgeTest, WebSocketNeedsTheToken) {
  asio::io_context io;
  // No query, an empty value, a wrong one, one a letter short, and the right value under another
  // name. The short one would pass a check that compared only as many letters as were sent.
  for (std::string target : {"/", "/?token=", "/?token=wrong", "/?token=s3cret-toke", "/?other=s3cret-token"}) {
    websocket::stream<tcp::socket> ws(io);
    EXPECT_EQ(open_ws(ws, target), 401) << target;
  }
}

TEST_F(BridgeTest, WebSocketOnlyFromTheRunnersOwnOrigin) {
  struct Case {
    std::string origin;
    int status;
  };
  const std::string port = std::to_string(port_);
  const Case cases[] = {
      {"", 101},  // not a browser: no Origin at all
      {own_origin(), 101},
      {"http://localhost:" + port, 101},
      {"http://evil.example", 403},
      {"http://127.0.0.1.evil.example:" + port, 403},
      {"http://127.0.0.1:" + std::to_string(port_ + 1), 403},
      {"https://127.0.0.1:" + port, 403},
      {"http://127.0.0.1", 403},
      {"null", 403},
      {"dorvant://localhost", 403},
  };
  for (const auto& c : cases) {
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    EXPECT_EQ(open_ws(ws, std::string("/?token=") + kToken, c.origin), c.status) << c.origin;
  }
}

TEST_F(BridgeTest, ConnectionsBeyondTheCapAreClosed) {
  asio::io_context io;
  std::vector<tcp::socket> held;
  const auto endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_);
  // The system completes a connect before the runner accepts it, so all 80 can succeed here.
  // Whether the runner kept a connection shows only when reading from it.
  for (int i = 0; i < 80; ++i) {
    held.emplace_back(io);
    held.back().connect(endpoint);
  }
  auto count_closed = [&] {
    int closed = 0;
    for (auto& socket : held) {
      // These clients send nothing and expect no data, so a read on an open connection must return
      // at once with "would block" instead of hanging. End of stream or a reset means the runner
      // closed it; a closed socket says so again on the next pass, so each count starts from zero.
      socket.non_blocking(true);
      char byte = 0;
      beast::error_code ec;
      socket.read_some(asio::buffer(&byte, 1), ec);
      if (ec == asio::error::eof || ec == asio::error::connection_reset) ++closed;
    }
    return closed;
  };
  int closed = 0;
  // 64 connections may stay, so 80 - 64 = 16 must be closed. The loop polls for up to about 10
  // seconds and ends early once 16 are seen.
  for (int i = 0; i < 100 && closed < 80 - 64; ++i) {
    std::this_thread::sleep_for(100ms);
    closed = count_closed();
  }
  // The loop stops at 16 or more and would miss closes that come later. Counting again after a
  // pause shows that exactly 16 were closed and the others kept.
  std::this_thread::sleep_for(300ms);
  closed = count_closed();
  EXPECT_EQ(closed, 80 - 64);
  held.clear();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(still_answers());
  EXPECT_EQ(get("/").result_int(), 200u);
}

// A client that sends commands and never reads the answers: the runner drops it once its
// answers pile up, instead of keeping them all in memory.
TEST_F(BridgeTest, AClientThatNeverReadsIsDropped) {
  // The peak never falls, so memory that was taken and given back between the two readings still
  // counts.
  const long peak_before = proc_status_kib(runner_->pid(), "VmHWM");
  ASSERT_GT(peak_before, 0);
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_EQ(open_ws(ws, std::string("/?token=") + kToken), 101);
  ASSERT_EQ(exchange(ws, R"({"id":1,"cmd":"get_name"})"), R"({"id":1,"reply":"dorvant"})");
  // Each answer echoes the 64 KiB id; 3000 of them would be 190 MiB.
  const std::string request = R"({"id":")" + std::string(64 * 1024, 'x') + R"(","cmd":"get_name"})";
  beast::error_code ec;
  int sent = 0;
  // While the runner reads, the writes succeed; once it drops the connection, a write fails and
  // sets the error code, which ends the loop. Reaching 3000 without an error means it was never
  // dropped.
  for (; sent < 3000 && !ec; ++sent) ws.write(asio::buffer(request), ec);
  EXPECT_TRUE(ec) << "the runner kept reading after " << sent << " unread answers";
  const long peak_after = proc_status_kib(runner_->pid(), "VmHWM");
  // 96 * 1024 KiB is 96 MiB, about half of what keeping all the answers would take.
  EXPECT_LT(peak_after - peak_before, 96 * 1024) << "peak memory grew by " << (peak_after - peak_before) << " KiB";
  EXPECT_TRUE(still_answers());
}

// Out of descriptors, the runner waits for one to be freed rather than spinning on the
// connection it cannot take, and serves again once the clients are gone.
TEST_F(BridgeTest, OutOfDescriptorsTheAcceptLoopBacksOff) {
  ::kill(runner_->pid(), SIGTERM);
  // The second runner uses the same data folder, so the first must be gone before it starts.
  ASSERT_EQ(runner_->wait_exit(30s), 0);
  ASSERT_NO_FATAL_FAILURE(start_runner(48));
  {
    // The core's start opens files of its own: let it finish before the descriptors run out.
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ASSERT_EQ(open_ws(ws, std::string("/?token=") + kToken), 101);
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i) {
      // Asks again for as long as the answer contains "app_starting", with pauses adding up to at
      // most 15 seconds. The socket closes at the end of this block and gives its descriptor back
      // before the flood.
      ready = exchange(ws, R"({"id":1,"cmd":"get_current_shift"})").find("app_starting") == std::string::npos;
      if (!ready) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ready);
  }
  asio::io_context io;
  std::vector<tcp::socket> held;
  const auto endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_);
  // 60 is more than the 48 descriptors the runner may have but fewer than the 64 connections of
  // its cap, so the descriptors run out first.
  for (int i = 0; i < 60; ++i) {
    held.emplace_back(io);
    held.back().connect(endpoint);
  }
  // Lets the burst of accepts pass, so that the first reading starts in the settled state.
  std::this_thread::sleep_for(300ms);
  const auto cpu_before = cpu_time(runner_->pid());
  std::this_thread::sleep_for(3s);
  const auto used = cpu_time(runner_->pid()) - cpu_before;
  // 150 ms in 3 s is 5% of one core; a loop retrying without a pause would use close to the full
  // 3000 ms.
  EXPECT_LT(used, 150ms) << "the runner used " << used.count() << " ms of CPU in 3 s";
  held.clear();
  bool answered = false;
  for (int i = 0; i < 50 && !answered; ++i) {
    answered = still_answers();
    if (!answered) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(answered);
}

TEST_F(BridgeTest, CommandsOverWebSocketEchoTheirId) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ASSERT_EQ(open_ws(ws, std::string("/?token=") + kToken), 101);
  // The version is written out here and has to change together with the one the runner reports.
  EXPECT_EQ(exchange(ws, R"({"id":1,"cmd":"get_version","args":{}})"), R"({"id":1,"reply":"0.5.6"})");
  EXPECT_EQ(exchange(ws, R"({"id":"b","cmd":"no_such_command"})"),
            R"({"id":"b","error":"Command no_such_command not found"})");
  // A request that is no object has no id to echo, so its error comes without one. The next
  // exchange shows that the connection survives a bad message.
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
  // A query does not affect which file is found, and a path without a file gets the index page.
  // The refused targets write ".." plainly, in either case of percent escape, and with the slash
  // escaped too.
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
    // Checked whatever the status, so an answer with an unexpected status still cannot carry the
    // file's text unnoticed.
    EXPECT_EQ(res.body().find("do not serve"), std::string::npos) << c.target;
    if (c.status != 200) continue;
    EXPECT_EQ(res[http::field::content_type], c.type) << c.target;
    EXPECT_EQ(res.body(), c.body) << c.target;
  }
}

// The page's pictures of the data folder: only below "product_images" and "logos", only with the
// token, only pictures, and nothing a planted link or a ".." reaches.
TEST_F(BridgeTest, ServesThePicturesOfTheDataFolderToTheTokenHolder) {
  // The runner's own data folder, filled while it is already running, so the pictures must be
  // found at request time.
  const auto station = tmp_.path() / "station";
  std::filesystem::create_directories(station / "product_images" / "p1");
  std::filesystem::create_directories(station / "logos");
  // The length is given by hand: 8 signature bytes, 8 for "-picture" and the literal's closing
  // zero make 17. The body comparison therefore covers a zero byte as well.
  const std::string png("\x89PNG\r\n\x1a\n-picture", 17);
  std::ofstream(station / "product_images" / "p1" / "a b.png", std::ios::binary) << png;
  std::ofstream(station / "logos" / "logo.png", std::ios::binary) << png;
  std::ofstream(station / "product_images" / "note.png") << "<script>alert(1)</script>";
  std::ofstream(station / "product_images" / "page.svg") << "<svg xmlns='http://www.w3.org/2000/svg'/>";
  std::filesystem::create_symlink(tmp_.path() / "secret.txt", station / "product_images" / "link.png");
  const std::string token = std::string("?token=") + kToken;
  struct Case {
    std::string target;
    int status;
  };
  // A missing or wrong token gives 401 even for a picture that exists. With the token, ".." gives
  // 403, and whatever is absent, linked from outside, of another type or in another folder gives
  // 404, the same as a missing file.
  const Case cases[] = {
      {"/data/product_images/p1/a%20b.png" + token, 200},
      {"/data/logos/logo.png" + token, 200},
      {"/data/product_images/p1/a%20b.png", 401},
      {"/data/product_images/p1/a%20b.png?token=wrong", 401},
      {"/data/product_images/missing.png" + token, 404},
      {"/data/product_images/link.png" + token, 404},
      {"/data/product_images/page.svg" + token, 404},
      {"/data/product_images/../../secret.txt" + token, 403},
      {"/data/product_images/%2e%2e/%2e%2e/secret.txt" + token, 403},
      {"/data/korvane_station.db" + token, 404},
      {"/data/other/a.png" + token, 404},
  };
  for (const auto& c : cases) {
    auto res = get(c.target);
    EXPECT_EQ(res.result_int(), static_cast<unsigned>(c.status)) << c.target;
    EXPECT_EQ(res.body().find("do not serve"), std::string::npos) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(res.body(), png) << c.target;
      EXPECT_EQ(res[http::field::content_type], "image/png") << c.target;
      EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.target;
    }
  }
  // A picture's text that is no picture is not served as one.
  auto text = get("/data/product_images/note.png" + token);
  EXPECT_NE(text[http::field::content_type], "text/html");
}

TEST(BridgeOptions, OnlyLoopbackIsAccepted) {
  dorvant::testing::TempDir tmp;
  // The runner must exit with code 2 instead of listening. The name "localhost" is refused as
  // well, although it usually means loopback; the fixture shows the numeric form being accepted.
  for (std::string address : {"0.0.0.0:0", "192.0.2.1:0", "localhost:0"}) {
    dorvant::testing::ChildProcess runner({std::getenv("DORVANT_HEADLESS"), "--data-dir", tmp.path().string(), "--ws",
                                           address, "--token", kToken, "--assets", tmp.path().string()},
                                          {{"HOME", tmp.path().string()}});
    EXPECT_EQ(runner.wait_exit(30s), 2) << address;
  }
}

// Events go to every open WebSocket while new ones keep opening: a connection sees the answer
// to its upgrade and then whole, unmasked event frames, however an event falls against its
// handshake (a frame sent during the handshake reached the browser first and masked, and the
// browser dropped the connection).
TEST(BridgeEvents, AConnectionOpenedWhileEventsFlowGetsThemWhole) {
  dorvant::testing::TempDir tmp;
  BridgeOptions options;
  options.token = kToken;
  options.assets_dir = tmp.path();
  // Runs the server inside the test process, so that emit can be called from a thread of its own
  // while run serves on another. listen comes first because it yields the port.
  BridgeServer server(options);
  auto port = server.listen();
  ASSERT_TRUE(port) << port.error();
  std::thread serving([&] { server.run(); });
  std::atomic<bool> emitting{true};
  std::thread emitter([&] {
    for (int n = 0; emitting; ++n) {
      server.emit("tick", "{\"n\":" + std::to_string(n) + "}");
      // A short pause after every 64 events keeps the stream dense without letting it run entirely
      // unchecked.
      if (n % 64 == 0) std::this_thread::sleep_for(100us);
    }
  });
  int failed = 0;
  std::string first_failure;
  for (int i = 0; i < 200; ++i) {
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    beast::error_code ec;
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), *port), ec);
    websocket::response_type res;
    if (!ec) ws.handshake(res, "127.0.0.1", std::string("/?token=") + kToken, ec);
    for (int frame = 0; frame < 3 && !ec; ++frame) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      const auto text = beast::buffers_to_string(buffer.data());
      // A frame with the wrong text is no transport error, so it borrows an error code to end the
      // loop and be counted as a failure below.
      if (!ec && !text.starts_with(R"({"event":"tick","payload":{"n":)"))
        ec = beast::error::timeout, first_failure = text;
    }
    if (ec) {
      ++failed;
      if (first_failure.empty()) first_failure = ec.message();
      continue;
    }
    ws.close(websocket::close_code::normal, ec);
  }
  // The emitter ends before the server stops, so no event is sent to a stopping server. stop comes
  // before joining the serving thread, which waits for run to return.
  emitting = false;
  emitter.join();
  server.stop();
  serving.join();
  EXPECT_EQ(failed, 0) << "first: " << first_failure;
}

}  // namespace
}  // namespace dorvant::headless
