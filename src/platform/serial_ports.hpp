#pragma once
// Enumeration of the machine's serial ports.

#include <expected>
#include <string>
#include <vector>

namespace dorvant::platform {

// Device paths of the serial ports ("/dev/ttyUSB0", "/dev/ttyS0", ...), sorted by name.
// A machine without ports gives an empty list; the error is the enumeration's own failure.
std::expected<std::vector<std::string>, std::string> list_serial_port_names();

}  // namespace dorvant::platform
