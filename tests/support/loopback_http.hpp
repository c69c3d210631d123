/*
 * Listens on a free loopback port and serves connections one after another on a background thread.
 * The constructor opens the socket and starts the thread, which records each request and sends the
 * next canned reply, until the destructor closes the socket and joins it. The recorded requests
 * and the reply queue are shared with the test's thread under one mutex.
 */
#pragma once
// A loopback HTTP server for tests of the HTTP clients: it records each request and answers from
// its queue of canned replies (the last one is repeated), one request per connection.
//
//   dorvant::testing::LoopbackHttpServer server({LoopbackHttpServer::reply(200, "OK", "{}")});
//   client.call(server.base_url());
//   EXPECT_EQ(server.requests()[0].path, "/api/...");

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dorvant::testing {

// A loopback HTTP server: records each request and answers from its queue of canned replies
// (the last one is repeated), one request per connection.
class LoopbackHttpServer {
 public:
  struct Request {
    std::string method, path, authorization, body;
    std::string head;  // the request line and headers as received
    // A header's value ("" when absent); the name in lower case.
    std::string header(const std::string& lower_name) const { return LoopbackHttpServer::header(lower_name, head); }
  };

  // At least one reply is needed, because serve() takes the front of the queue without looking at
  // its size.
  explicit LoopbackHttpServer(std::vector<std::string> replies) : replies_(replies.begin(), replies.end()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one, so servers in
    // parallel tests do not collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Reads back the port that was chosen; base_url() needs it.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    // Started last, when the socket is already listening and port_ is set.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    // Set before the shutdown, which wakes a blocked accept; the loop then ends, and the join
    // keeps the members alive until it has.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() {
    const std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while the thread records more.
    return requests_;
  }

  static std::string reply(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string in;
      char buf[4096];
      std::size_t header_end = std::string::npos;
      std::size_t need = 0;
      while (true) {
        const auto n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        // Searches the whole text received so far, since the blank line may be split between two
        // reads.
        if (header_end == std::string::npos && (header_end = in.find("\r\n\r\n")) != std::string::npos) {
          const auto cl = header("content-length", in.substr(0, header_end));
          // With 100 bytes of head and Content-Length 20, need is 100 + 4 + 20 = 124. Without that
          // header the body counts as empty.
          need = header_end + 4 + (cl.empty() ? 0 : std::stoul(cl));
        }
        if (header_end != std::string::npos && in.size() >= need) break;
      }
      Request r;
      const auto head = in.substr(0, header_end);
      r.method = head.substr(0, head.find(' '));
      // In "GET /api/x HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 are taken:
      // "/api/x".
      r.path = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
      r.authorization = header("authorization", head);
      r.body = in.substr(header_end + 4);
      r.head = head;
      std::string out;
      {
        // Recorded before the reply is sent, so a client that has its answer will find its request
        // in requests().
        const std::lock_guard lock(mutex_);
        requests_.push_back(r);
        out = replies_.front();
        if (replies_.size() > 1) replies_.pop_front();
      }
      ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  static std::string header(const std::string& lower_name, const std::string& head) {
    std::size_t at = 0;
    // Starting at the first line break skips the request line.
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const auto colon = head.find(':', at);
      const auto end = head.find("\r\n", at);
      if (colon == std::string::npos || colon > end) continue;
      std::string name = head.substr(at, colon - at);
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name == lower_name) {
        // The last header has no line break after it, because the head was cut before the blank
        // line.
        auto value = head.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
      }
    }
    return {};
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor's thread writes it while serve() reads it.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace dorvant::testing
