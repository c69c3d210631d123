#include "desktop/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace dorvant::desktop {
namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

std::string errno_text(std::string_view what, int error = errno) {
  return std::string(what) + ": " + std::strerror(error);
}

constexpr const char* kSocketName = "instance.sock";
constexpr const char* kLockName = "instance.lock";
// The longest path a local socket's address holds (sun_path, with its ending NUL).
constexpr std::size_t kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// The socket's address: its path when the path fits, else the same file reached through the
// folder's open descriptor (/proc/self/fd/N/instance.sock), which fits however deep the folder
// lies. False when neither fits.
bool fill_address(const std::filesystem::path& path, int dir_fd, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::string text = path.native();
  if (text.size() > kLongestSocketPath) text = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + kSocketName;
  if (text.size() > kLongestSocketPath) return false;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Why a socket at `path` could not be listened on: the failing call and its error, and for a
// path longer than an address holds, that limit and the way the socket was reached instead.
std::string listen_error(const std::filesystem::path& path, std::string_view step, int error) {
  auto text = errno_text("cannot listen on " + path.string() + " (" + std::string(step) + ")", error);
  if (path.native().size() > kLongestSocketPath)
    text += " (the path is " + std::to_string(path.native().size()) + " bytes, more than the " +
            std::to_string(kLongestSocketPath) +
            " a local socket's address holds: it was reached through the folder's descriptor in /proc/self/fd)";
  return text;
}

// A listening socket at `path` in the folder open as `dir_fd`, or the error that stopped it.
types::Result<int> bind_listener(const std::filesystem::path& path, int dir_fd) {
  sockaddr_un addr{};
  if (!fill_address(path, dir_fd, addr))
    return std::unexpected(types::AppError::General(listen_error(path, "address", ENAMETOOLONG)));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(types::AppError::General(listen_error(path, "socket", errno)));
  ::unlinkat(dir_fd, kSocketName, 0);  // a socket left by a crashed instance; we hold the lock
  const char* step = nullptr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    step = "bind";
  else if (::listen(fd, 8) != 0)
    step = "listen";
  if (step) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(types::AppError::General(listen_error(path, step, error)));
  }
  return fd;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_all(int fd) {
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string out;
  char buf[4096];
  while (out.size() < kMaxMessage) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::string encode_second_start(const SecondStart& start) {
  std::string out = start.cwd;
  out += '\0';
  for (const auto& arg : start.args) {
    out += arg;
    out += '\0';
  }
  return out;
}

SecondStart decode_second_start(std::string_view bytes) {
  SecondStart start;
  bool first = true;
  while (!bytes.empty()) {
    auto end = bytes.find('\0');
    auto part = bytes.substr(0, end);
    if (first)
      start.cwd = std::string(part);
    else
      start.args.emplace_back(part);
    first = false;
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return start;
}

SingleInstance::SingleInstance(std::filesystem::path socket_path, int dir_fd, int lock_fd, int listen_fd)
    : socket_path_(std::move(socket_path)), dir_fd_(dir_fd), lock_fd_(lock_fd), listen_fd_(listen_fd) {}

types::Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(types::AppError::General("cannot create " + dir.string() + ": " + ec.message()));
  ::chmod(dir.c_str(), 0700);
  // The folder stays open: its files are reached through it, whatever the length of its path.
  const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return std::unexpected(types::AppError::General(errno_text("cannot open " + dir.string())));
  const auto fail = [&](std::string error) {
    ::close(dir_fd);
    return std::unexpected(types::AppError::General(std::move(error)));
  };
  auto lock_path = dir / kLockName;
  int lock_fd = ::openat(dir_fd, kLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail(errno_text("cannot open " + lock_path.string()));
  auto socket_path = dir / kSocketName;
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lock_fd);
    if (error != EWOULDBLOCK) return fail(errno_text("cannot lock " + lock_path.string(), error));
    return std::unique_ptr<SingleInstance>(new SingleInstance(socket_path, dir_fd, -1, -1));
  }
  auto listening = bind_listener(socket_path, dir_fd);
  if (!listening) {
    ::close(lock_fd);
    return fail(listening.error().text());
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(socket_path, dir_fd, lock_fd, *listening));
}

SingleInstance::~SingleInstance() {
  stopping_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlinkat(dir_fd_, kSocketName, 0);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

bool SingleInstance::notify_running(const SecondStart& start) const {
  sockaddr_un addr{};
  if (!fill_address(socket_path_, dir_fd_, addr)) return false;
  auto message = encode_second_start(start);
  // The running instance may still be between taking the lock and listening.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool ok = write_all(fd, message);
      ::close(fd);
      return ok;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void SingleInstance::listen(std::function<void(SecondStart)> on_start) {
  if (!primary() || thread_.joinable()) return;
  thread_ = std::thread([this, on_start = std::move(on_start)] { accept_loop(on_start); });
}

void SingleInstance::accept_loop(const std::function<void(SecondStart)>& on_start) {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    auto bytes = read_all(fd);
    ::close(fd);
    if (!stopping_) on_start(decode_second_start(bytes));
  }
}

}  // namespace dorvant::desktop
