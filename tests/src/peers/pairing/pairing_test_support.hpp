#pragma once
// Shared by the pairing tests: the log lines of the pairing targets, a peer that accepts a
// connection and never answers, and a loopback port nobody listens on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "src/sync/sync_fixture.hpp"

namespace dorvant::pairing::testing {

using LogLines = sync::testing::SyncLogCapture;

inline bool logged(const LogLines& log, std::string_view line) {
  const auto all = log.lines();
  return std::find(all.begin(), all.end(), line) != all.end();
}
// True when some line contains the text.
inline bool log_mentions(const LogLines& log, std::string_view text) {
  for (const auto& l : log.lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A TCP socket bound to a free loopback port; the port in `port`.
inline int bound_loopback_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// A loopback port that takes connections into its backlog and never answers them.
class SilentPeer {
 public:
  SilentPeer() : fd_(bound_loopback_socket(port_)) { ::listen(fd_, 8); }
  ~SilentPeer() { ::close(fd_); }
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  int fd_ = -1;
};

// A loopback URL on which nothing listens.
inline std::string closed_loopback_url() {
  int port = 0;
  ::close(bound_loopback_socket(port));
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace dorvant::pairing::testing
