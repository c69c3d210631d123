/*
 * Writes one receipt to a serial port in a single pass: open, write everything, return. The port
 * object is local, so it closes on every path out, after a failed write too.
 */
#include "devices/printing/serial_printer.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <span>

#include "platform/serial_port.hpp"

namespace dorvant::printing {

types::Result<void> send_to_serial_printer(const std::string& port, std::string_view bytes,
                                           std::chrono::milliseconds timeout) {
  using types::AppError;
  auto line = platform::SerialPort::open(port, platform::SerialSettings{9600, platform::kWord8N1, timeout});
  if (!line) {
    return std::unexpected(AppError::General(
        fmt::format("Failed to open printer port {}: {}", port, platform::serial_error_text(line.error()))));
  }
  // The bytes are only viewed, not copied, and the length travels along, so zero bytes inside a
  // job count as data.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto written = line->write_all(data); !written) {
    return std::unexpected(
        AppError::General(fmt::format("Failed to write to printer: {}", platform::serial_error_text(written.error()))));
  }
  return {};
}

}  // namespace dorvant::printing
