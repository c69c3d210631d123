/*
 * Accepts loopback connections on a background thread and keeps their descriptors open without
 * reading or writing. The thread and the public methods share one State, whose mutex guards the
 * held descriptors, the count and the released flag. Shutdown has a fixed order: set the flag,
 * wake the thread, join it, then close the listener.
 */
#include "fakes/silent_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dorvant::fakes {

struct SilentPeer::State {
  int listener = -1;
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<int> held;
  std::size_t accepted = 0;
  bool released = false;
  std::thread acceptor;
};

namespace {

void accept_loop(SilentPeer::State& state) {
  for (;;) {
    // Blocks without the mutex, so the counters can be read while no client comes.
    const int client = ::accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(state.mutex);
    if (state.released) {
      if (client >= 0) ::close(client);
      return;
    }
    if (client < 0) continue;  // an aborted connection, or out of descriptors for a moment
    state.held.push_back(client);
    ++state.accepted;
  }
}

}  // namespace

SilentPeer::SilentPeer() : state_(std::make_shared<State>()) {
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->listener < 0) throw std::runtime_error("silent peer: no socket");
  // The zeroed port asks the system for a free one; getsockname then writes the chosen port back
  // into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(state_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::listen(state_->listener, SOMAXCONN) != 0) {
    ::close(state_->listener);
    // The destructor does not run when the constructor throws, hence the close just before.
    throw std::runtime_error("silent peer: cannot listen");
  }
  state_->port = ntohs(addr.sin_port);
  state_->acceptor = std::thread([state = state_] { accept_loop(*state); });
}

SilentPeer::~SilentPeer() {
  release();
  if (state_->acceptor.joinable()) state_->acceptor.join();
}

std::uint16_t SilentPeer::port() const { return state_->port; }
std::string SilentPeer::host_port() const { return "127.0.0.1:" + std::to_string(state_->port); }
std::string SilentPeer::http_url() const { return "http://" + host_port(); }
std::string SilentPeer::https_url() const { return "https://" + host_port(); }

std::size_t SilentPeer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

std::size_t SilentPeer::held() const {
  // Kept through the poll: release takes the descriptors under this lock before closing them, so
  // none can be closed and reused meanwhile.
  std::lock_guard lock(state_->mutex);
  std::vector<pollfd> fds;
  fds.reserve(state_->held.size());
  for (const int fd : state_->held) fds.push_back({fd, POLLRDHUP, 0});
  // A zero timeout makes this a snapshot. If poll itself fails, all held connections count as
  // open.
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) < 0) return fds.size();
  std::size_t open = 0;
  for (const auto& p : fds)
    if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) ++open;  // the client has not gone
  return open;
}

void SilentPeer::release() {
  std::vector<int> held;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->released) return;
    // Set before the shutdown, so the woken acceptor finds it and returns instead of retrying.
    state_->released = true;
    held.swap(state_->held);
  }
  // Wakes the acceptor (accept fails on a socket shut down) and refuses whoever connects next.
  ::shutdown(state_->listener, SHUT_RDWR);
  for (const int fd : held) ::close(fd);
  if (state_->acceptor.joinable()) state_->acceptor.join();
  ::close(state_->listener);
}

bool SilentPeer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // One last check, in case the condition came true during the final sleep.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace dorvant::fakes
