#pragma once
// Enumeration of the machine's serial ports: the tty devices under /sys/class/tty that have a
// real port behind them, plus the pseudo-terminal links named in DORVANT_SERIAL_LINKS
// (colon-separated paths, e.g. the links a `socat pty,link=/tmp/ttyV0 ...` pair makes).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::platform {

// Name of the variable that lists configured pseudo-terminal links.
inline constexpr const char* kSerialLinksVariable = "DORVANT_SERIAL_LINKS";

// Device paths of the serial ports ("/dev/ttyUSB0", "/dev/ttyS0", ...) and the configured links
// that exist, sorted by name without duplicates. A machine without ports gives an empty list;
// the error is the enumeration's own failure.
std::expected<std::vector<std::string>, std::string> list_serial_port_names();

// The same over a given tty class folder and link list (the list as the variable holds it).
std::expected<std::vector<std::string>, std::string> list_serial_port_names(const std::filesystem::path& tty_class,
                                                                            std::string_view links);

}  // namespace dorvant::platform
