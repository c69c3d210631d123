#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "shared/types/try.hpp"

namespace dorvant::platform {

namespace {

SerialError error_from_errno(int code, const char* what) {
  SerialErrorKind kind = SerialErrorKind::Io;
  switch (code) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      kind = SerialErrorKind::NotFound;
      break;
    case EBUSY:
    case EWOULDBLOCK:
      kind = SerialErrorKind::Busy;
      break;
    case EINVAL:
      kind = SerialErrorKind::InvalidInput;
      break;
    default:
      break;
  }
  return SerialError{kind, code, std::string(what) + ": " + std::strerror(code)};
}

bool speed_constant(std::uint32_t baud, speed_t& out) {
  struct Pair {
    std::uint32_t baud;
    speed_t constant;
  };
  static constexpr Pair kSpeeds[] = {
      {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& p : kSpeeds) {
    if (p.baud == baud) {
      out = p.constant;
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<unsigned int, SerialError> serial_control_flags(const SerialWordFormat& format) {
  tcflag_t flags = CLOCAL | CREAD;
  switch (format.data_bits) {
    case 5:
      flags |= CS5;
      break;
    case 6:
      flags |= CS6;
      break;
    case 7:
      flags |= CS7;
      break;
    case 8:
      flags |= CS8;
      break;
    default:
      return std::unexpected(SerialError{SerialErrorKind::InvalidInput, EINVAL, "unsupported data bits"});
  }
  if (format.parity != SerialParity::None) flags |= PARENB;
  if (format.parity == SerialParity::Odd) flags |= PARODD;
  if (format.stop_bits == 2) {
    flags |= CSTOPB;
  } else if (format.stop_bits != 1) {
    return std::unexpected(SerialError{SerialErrorKind::InvalidInput, EINVAL, "unsupported stop bits"});
  }
  return flags;
}

namespace {

std::expected<void, SerialError> configure(int fd, const SerialSettings& s) {
  const auto flags = DORVANT_TRY(serial_control_flags(s.format));
  speed_t speed = B9600;
  if (!speed_constant(s.baud, speed)) {
    return std::unexpected(
        SerialError{SerialErrorKind::InvalidInput, EINVAL, "unsupported baud rate " + std::to_string(s.baud)});
  }
  // Built whole rather than edited from the line's current settings: what an earlier opener
  // left there (or what a pseudo-terminal reports back) must not leak into this open.
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return std::unexpected(error_from_errno(errno, "tcgetattr"));
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = static_cast<tcflag_t>(flags);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  // With the descriptor non-blocking, MIN 1 makes an empty line answer EAGAIN (0 would read as
  // a hang-up); the waiting is done by poll with the port's timeout.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  // TCSETS itself: glibc's tcsetattr reads the settings back and fails when parity or size did
  // not stick, which is what a pseudo-terminal does with them (it has no wire to frame).
  if (::ioctl(fd, TCSETS, &tio) != 0) return std::unexpected(error_from_errno(errno, "tcsetattr"));
  return {};
}

// Waits for the descriptor to become ready: what it is ready for (its poll events), 0 on timeout.
std::expected<short, SerialError> wait_ready(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return std::unexpected(error_from_errno(errno, "poll"));
  }
}

}  // namespace

std::string serial_error_text(const SerialError& error) { return error.message; }

bool is_serial_line_device(dev_t device, const std::filesystem::path& sys_dev_char) {
  const unsigned major_number = major(device);
  if (major_number >= kPtySlaveMajorFirst && major_number <= kPtySlaveMajorLast) return true;
  const auto entry = sys_dev_char / (std::to_string(major_number) + ":" + std::to_string(minor(device)));
  std::error_code ec;
  const auto subsystem = std::filesystem::read_symlink(entry / "subsystem", ec);
  if (ec || subsystem.filename() != "tty") return false;
  return std::filesystem::exists(entry / "device", ec) && !ec;
}

std::expected<SerialPort, SerialError> SerialPort::open(const std::string& path, const SerialSettings& settings) {
  // What the path names is checked before anything is opened: opening a device can act on it
  // (a new pseudo-terminal from /dev/ptmx, a FIFO's writer woken), and a lock or TIOCEXCL
  // taken on a stranger's line would hold it.
  auto refused = [&path] {
    return std::unexpected(SerialError{SerialErrorKind::InvalidInput, ENOTTY,
                                       "open: " + path + " is not a serial port or pseudo-terminal"});
  };
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return std::unexpected(error_from_errno(errno, "open"));
  if (!S_ISCHR(named.st_mode) || !is_serial_line_device(named.st_rdev)) return refused();

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_from_errno(errno, "open"));
  auto fail = [fd](SerialError e) {
    ::close(fd);
    return std::unexpected(std::move(e));
  };
  // The same device as checked (not one put in the path's place meanwhile), and a terminal.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != named.st_rdev || !::isatty(fd)) {
    ::close(fd);
    return refused();
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code == EWOULDBLOCK)
      return fail(SerialError{SerialErrorKind::Busy, code, "open: line is held by another opener"});
    return fail(error_from_errno(code, "flock"));
  }
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(error_from_errno(errno, "TIOCEXCL"));
  if (auto c = configure(fd, settings); !c) {
    ::ioctl(fd, TIOCNXCL);
    return fail(c.error());
  }
  ::tcflush(fd, TCIOFLUSH);
  return SerialPort(fd, path, settings);
}

SerialPort::SerialPort(int fd, std::string path, const SerialSettings& settings)
    : fd_(fd), path_(std::move(path)), timeout_(settings.timeout), baud_(settings.baud), format_(settings.format) {}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      timeout_(other.timeout_),
      baud_(other.baud_),
      format_(other.format_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    timeout_ = other.timeout_;
    baud_ = other.baud_;
    format_ = other.format_;
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

std::chrono::milliseconds serial_write_limit(std::size_t bytes, std::uint32_t baud, const SerialWordFormat& format,
                                             std::chrono::milliseconds timeout) {
  const std::uint64_t bits = 1u + format.data_bits + (format.parity == SerialParity::None ? 0u : 1u) + format.stop_bits;
  const std::uint64_t line_ms = baud == 0 ? 0 : (std::uint64_t{bytes} * bits * 1000 + baud - 1) / baud;
  return timeout + std::chrono::milliseconds(line_ms + line_ms / 4);
}

std::expected<void, SerialError> SerialPort::write_all(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(SerialError{SerialErrorKind::Io, EBADF, "write: port is closed"});
  // The whole write may take as long as the line needs for these bytes and for what its driver
  // still holds from before (0 on a pseudo-terminal), plus the margin: a slow line is waited
  // for, a line that takes nothing fails once that time is up.
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        serial_write_limit(bytes.size() + static_cast<std::size_t>(queued), baud_, format_, timeout_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::unexpected(error_from_errno(errno, "write"));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (DORVANT_TRY(wait_ready(fd_, POLLOUT, std::max(left, std::chrono::milliseconds{0}))) == 0)
      return std::unexpected(SerialError{SerialErrorKind::TimedOut, ETIMEDOUT, "write timed out"});
  }
  return {};
}

std::expected<std::size_t, SerialError> SerialPort::read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return std::unexpected(SerialError{SerialErrorKind::Io, EBADF, "read: port is closed"});
  if (buffer.empty()) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) {
      if (n > 0) return static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::unexpected(error_from_errno(errno, "read"));
    const short ready = DORVANT_TRY(wait_ready(fd_, POLLIN, timeout_));
    if (ready == 0) return std::unexpected(SerialError{SerialErrorKind::TimedOut, ETIMEDOUT, "read timed out"});
    // Hung up with nothing to read: the line is gone. Else readable: the next read takes it
    // (the wait's own events tell, with no second poll before each byte of an answer).
    if ((ready & POLLIN) == 0 && (ready & (POLLHUP | POLLERR)) != 0) return 0;
  }
}

std::expected<void, SerialError> SerialPort::set_timeout(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return std::unexpected(SerialError{SerialErrorKind::Io, EBADF, "port is closed"});
  timeout_ = timeout;
  return {};
}

std::expected<std::size_t, SerialError> SerialPort::clear_input() {
  if (fd_ < 0) return std::unexpected(SerialError{SerialErrorKind::Io, EBADF, "port is closed"});
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
  if (::tcflush(fd_, TCIFLUSH) != 0) return std::unexpected(error_from_errno(errno, "tcflush"));
  return static_cast<std::size_t>(std::max(waiting, 0));
}

}  // namespace dorvant::platform
