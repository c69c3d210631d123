/*
 * Opens a raw pseudo-terminal pair and moves bytes through its master side. The master is
 * non-blocking, so waits happen in poll() with a time limit: write() retries until the bytes are
 * out, read_for() collects until the line goes quiet, and drain() takes what is there. Both
 * descriptors close on exec, so a child program does not keep the line open.
 */
#include "fakes/pty_pair.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace dorvant::fakes {

PtyPair::PtyPair() {
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

unsigned int PtyPair::slave_cflag() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t.c_cflag;
}

void PtyPair::write(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // May take only part of the bytes; `done` keeps the place, so the next turn sends the rest.
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      // The line is full or a signal came: wait up to 10 ms for room, then try again.
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
}

std::vector<std::uint8_t> PtyPair::read_for(std::chrono::milliseconds quiet, std::chrono::milliseconds total) const {
  std::vector<std::uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + total;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The first byte is waited for until the deadline, so a reader that starts before the
    // program writes does not take the program's slowness for a quiet line.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const auto wait = out.empty() ? left : std::min(quiet, left);
    pollfd p{master_, POLLIN, 0};
    // With `quiet` 200 ms and 50 ms left before the deadline, this waits 50 ms; a timeout ends the
    // reading.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
    std::uint8_t buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

std::vector<std::uint8_t> PtyPair::drain() const {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[512];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

}  // namespace dorvant::fakes
