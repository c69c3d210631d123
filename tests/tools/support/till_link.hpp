#pragma once
// Test support: commands to a headless runner by id, over either of its front doors: lines on its
// standard input and output, or messages on a WebSocket of its bridge (the front end's path, whose
// commands run on the core's executor).
//
//   auto link = std::make_unique<BridgeLink>(port, token);     // or LinesLink(runner)
//   Till till(*link);
//   const auto id = till.send("add_sale_order", R"({"params":{"id":null}})");   // not waited for
//   auto line = till.answer(id);                               // read on until it comes
//   till.outcome("open_shift", args);                          // "ok", or the envelope's error
//
// Every answer is kept by its id (`answered`), so a test can tell which calls have been answered
// at any moment; event lines are skipped.

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/types/json_kinds.hpp"
#include "tools/support/child_process.hpp"

namespace dorvant::testing {

// One runner's request and answer stream.
class TillLink {
 public:
  virtual ~TillLink() = default;
  virtual void send(std::string text) = 0;
  // The next answer or event; nothing when none came within `limit`.
  virtual std::optional<std::string> next(std::chrono::milliseconds limit) = 0;
};

class LinesLink final : public TillLink {
 public:
  explicit LinesLink(ChildProcess& runner) : runner_(runner) {}
  void send(std::string text) override { runner_.write_line(text); }
  std::optional<std::string> next(std::chrono::milliseconds limit) override { return runner_.read_line(limit); }

 private:
  ChildProcess& runner_;
};

// A WebSocket client of the bridge on a thread of its own: sends in order, keeps what comes in.
class BridgeLink final : public TillLink {
 public:
  BridgeLink(std::uint16_t port, const std::string& token) {
    namespace asio = boost::asio;
    ws_.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.handshake("127.0.0.1", "/?token=" + token);
    ws_.text(true);
    read_next();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~BridgeLink() override {
    boost::asio::post(io_, [this] {
      boost::beast::error_code ignored;
      ws_.next_layer().close(ignored);
    });
    thread_.join();
  }
  BridgeLink(const BridgeLink&) = delete;
  BridgeLink& operator=(const BridgeLink&) = delete;

  void send(std::string text) override {
    boost::asio::post(io_, [this, text = std::move(text)]() mutable {
      out_.push_back(std::move(text));
      if (out_.size() == 1) write_next();
    });
  }
  std::optional<std::string> next(std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return !in_.empty() || closed_; });
    if (in_.empty()) return std::nullopt;
    auto text = std::move(in_.front());
    in_.pop_front();
    return text;
  }

 private:
  void read_next() {
    ws_.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t) {
      {
        std::lock_guard lock(mutex_);
        if (ec) {
          closed_ = true;
        } else {
          in_.push_back(boost::beast::buffers_to_string(buffer_.data()));
        }
        changed_.notify_all();
      }
      buffer_.consume(buffer_.size());
      if (!ec) read_next();
    });
  }
  void write_next() {
    ws_.async_write(boost::asio::buffer(out_.front()), [this](boost::beast::error_code ec, std::size_t) {
      out_.pop_front();
      if (!ec && !out_.empty()) write_next();
    });
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
  boost::beast::flat_buffer buffer_;
  std::deque<std::string> out_;  // io thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> in_;
  bool closed_ = false;
  std::thread thread_;
};

// The envelope's data of an answer line, or null.
inline types::Json till_answer_data(const std::string& line) {
  auto json = types::parse_json(line);
  if (!json || !json->find("reply")) return types::Json();
  const auto* result = json->find("reply")->find("result");
  return result && !result->is_null() && result->find("data") ? *result->find("data") : types::Json();
}

// "ok", the envelope's error message, or what else the line says.
inline std::string till_outcome(const std::string& line) {
  auto json = types::parse_json(line);
  const auto* reply = json ? json->find("reply") : nullptr;
  const auto* error = reply ? reply->find("error") : nullptr;
  if (!error) return line;
  if (error->is_null()) return "ok";
  const auto* message = error->find("message");
  return message && message->as_string() ? *message->as_string() : types::write_json(*error);
}

// Commands by id over a link.
class Till {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPatience{60'000};  // only a failing run waits so long

  explicit Till(TillLink& link) : link_(link) {}

  std::string send(const std::string& cmd, const std::string& args = "{}") {
    const auto id = std::to_string(++next_id_);
    link_.send(R"({"cmd":")" + cmd + R"(","id":)" + id + R"(,"args":)" + args + "}");
    return id;
  }
  // Reads until `done` holds; false when `limit` passed first.
  [[nodiscard]] bool read_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds(0)) return false;
      if (auto text = link_.next(left)) keep(*text);
    }
    return true;
  }
  // The answer line to `id`; nothing when none came in time.
  [[nodiscard]] std::optional<std::string> answer(const std::string& id, std::chrono::milliseconds limit = kPatience) {
    if (!read_until([&] { return answers_.contains(id); }, limit)) return std::nullopt;
    return answers_.at(id);
  }
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return answer(send(cmd, args)).value_or("no answer");
  }
  std::string outcome(const std::string& cmd, const std::string& args = "{}") { return till_outcome(call(cmd, args)); }
  types::Json data(const std::string& cmd, const std::string& args = "{}") { return till_answer_data(call(cmd, args)); }
  // The answers that came so far to these ids.
  std::vector<std::string> answered(const std::vector<std::string>& ids) const {
    std::vector<std::string> out;
    for (const auto& id : ids)
      if (const auto it = answers_.find(id); it != answers_.end()) out.push_back(it->second);
    return out;
  }
  bool has_answer(const std::string& id) const { return answers_.contains(id); }
  // Forgets the answers to these ids (a long run's own).
  void forget(const std::vector<std::string>& ids) {
    for (const auto& id : ids) answers_.erase(id);
  }

 private:
  void keep(const std::string& text) {
    auto json = types::parse_json(text);
    if (!json) return;
    const auto* id = json->find("id");
    if (!id) return;  // an event
    answers_[id->as_string() ? *id->as_string() : types::write_json(*id)] = text;
  }

  TillLink& link_;
  int next_id_ = 0;
  std::map<std::string, std::string> answers_;
};

// The arguments of bridge mode on a loopback port of the system's choosing, the front end a page
// made in `assets` (created).
inline std::vector<std::string> bridge_mode_args(const std::filesystem::path& assets, const std::string& token) {
  std::filesystem::create_directories(assets);
  std::ofstream(assets / "index.html") << "<!doctype html><title>till</title>";
  return {"--ws", "127.0.0.1:0", "--token", token, "--assets", assets.string()};
}

// The port a runner in bridge mode listens on, from its first line; 0 when none came in time.
[[nodiscard]] inline std::uint16_t listening_port(ChildProcess& runner,
                                                  std::chrono::milliseconds limit = Till::kPatience) {
  const auto line = runner.read_line(limit);
  if (!line || !line->starts_with("{\"listening\":\"127.0.0.1:")) return 0;
  return static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
}

// Waits until the start-up has finished, then logs `user` in; false when either failed.
[[nodiscard]] inline bool ready_and_logged_in(Till& till, const std::string& user, const std::string& password) {
  for (int i = 0; i < 2400; ++i) {
    if (till.call("is_login").find("app_starting") == std::string::npos)
      return till.outcome("login", R"({"params":{"username":")" + user + R"(","password":")" + password + R"("}})") ==
             "ok";
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace dorvant::testing
