#pragma once
// One serial line, opened exclusively, with blocking reads bounded by a timeout.
//
//   auto port = SerialPort::open("/dev/ttyUSB0", {9600, SerialWordFormat::Even8One()});
//   if (!port) ...                         // port.error().kind: NotFound, Busy, Io, ...
//   port->write_all(request);
//   auto n = port->read(buffer);           // SerialErrorKind::TimedOut when the line stays quiet
//
// Only a serial line is opened: the path (a link to one counts) must name a character device
// that is a serial port with hardware behind it or the slave side of a pseudo-terminal.
// Anything else (a file, a FIFO, /dev/zero, /dev/tty, /dev/ptmx, a virtual console) is refused
// with InvalidInput before it is opened. The open uses O_NOCTTY | O_NONBLOCK, checks that the
// descriptor is the device that was checked, takes an advisory lock (flock) and sets TIOCEXCL,
// so a second opener of the same line fails with Busy until the first closes it; closing clears
// TIOCEXCL again, so a line whose other side stays open (a pseudo-terminal's master) can be
// reopened at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include <sys/types.h>

namespace dorvant::platform {

enum class SerialParity : std::uint8_t { None, Odd, Even };

struct SerialWordFormat {
  std::uint8_t data_bits = 8;  // 5 to 8
  SerialParity parity = SerialParity::None;
  std::uint8_t stop_bits = 1;  // 1 or 2
  friend bool operator==(const SerialWordFormat&, const SerialWordFormat&) = default;
};

inline constexpr SerialWordFormat kWord8N1{8, SerialParity::None, 1};
inline constexpr SerialWordFormat kWord8E1{8, SerialParity::Even, 1};
inline constexpr SerialWordFormat kWord7E2{7, SerialParity::Even, 2};

struct SerialSettings {
  std::uint32_t baud = 9600;
  SerialWordFormat format = kWord8N1;
  std::chrono::milliseconds timeout{100};
};

enum class SerialErrorKind : std::uint8_t {
  TimedOut,      // nothing arrived (or could be written) within the timeout
  NotFound,      // no such device
  Busy,          // another opener holds the line
  InvalidInput,  // settings the line cannot take
  Io,            // any other failure of the device
};

struct SerialError {
  SerialErrorKind kind = SerialErrorKind::Io;
  int code = 0;  // errno, 0 when none
  std::string message;
};

std::string serial_error_text(const SerialError& error);

// The termios control flags (c_cflag) a word format sets: size, parity, stop bits, with the
// receiver on and modem lines ignored. A pseudo-terminal keeps only some of them, so the flags
// are checked here rather than read back from a line.
std::expected<unsigned int, SerialError> serial_control_flags(const SerialWordFormat& format);

// Device majors of pseudo-terminal slaves (/dev/pts/N).
inline constexpr unsigned kPtySlaveMajorFirst = 136;
inline constexpr unsigned kPtySlaveMajorLast = 143;

// Whether a character device is a serial line: a pseudo-terminal slave, or a device whose
// entry under `sys_dev_char` (major:minor) belongs to the tty class and has hardware behind it
// (ttyS, ttyUSB, ttyACM, ...; not the virtual consoles, /dev/tty, /dev/console or /dev/ptmx).
bool is_serial_line_device(dev_t device, const std::filesystem::path& sys_dev_char = "/sys/dev/char");

// How long writing `bytes` may take on a line of `baud` with `format`: the time the line needs
// for them (start bit, data bits, parity, stop bits per byte; 10 bits for 8N1), a quarter more,
// plus `timeout`. 19 456 bytes at 9600 baud 8N1: 20 267 ms + 5 066 ms + timeout.
std::chrono::milliseconds serial_write_limit(std::size_t bytes, std::uint32_t baud, const SerialWordFormat& format,
                                             std::chrono::milliseconds timeout);

class SerialPort {
 public:
  static std::expected<SerialPort, SerialError> open(const std::string& path, const SerialSettings& settings);

  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Writes every byte. The write may take serial_write_limit of the bytes (and of what the
  // driver still holds): a slow line is waited for; past that time it gives TimedOut.
  std::expected<void, SerialError> write_all(std::span<const std::uint8_t> bytes);
  // Waits up to the timeout for the first byte, then returns what is there (at least 1 byte).
  // 0 means the other side hung up.
  std::expected<std::size_t, SerialError> read(std::span<std::uint8_t> buffer);
  std::expected<void, SerialError> set_timeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds timeout() const { return timeout_; }
  // Discards whatever waits in the input buffer; how many bytes that was (a line that cannot say
  // counts as none).
  std::expected<std::size_t, SerialError> clear_input();
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  SerialPort(int fd, std::string path, const SerialSettings& settings);
  int fd_ = -1;
  std::string path_;
  std::chrono::milliseconds timeout_{100};
  std::uint32_t baud_ = 9600;
  SerialWordFormat format_ = kWord8N1;
};

}  // namespace dorvant::platform
