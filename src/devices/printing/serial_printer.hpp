#pragma once
// Receipt printers on a serial line: 9600 baud, 8 data bits, no parity, 1 stop bit, no flow
// control. The port is opened for one job and closed when the job is written; a line held by
// another program (the pump link, say) fails at the open.
//
//   send_to_serial_printer("/dev/ttyUSB1", escpos_bytes, std::chrono::milliseconds(100));

#include <chrono>
#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace dorvant::printing {

// Failures: "Failed to open printer port {port}: {reason}", and "Failed to write to printer: {}"
// (also when the line takes nothing for `timeout`). Closing the line lets the driver finish
// sending what it holds.
types::Result<void> send_to_serial_printer(const std::string& port, std::string_view bytes,
                                           std::chrono::milliseconds timeout);

}  // namespace dorvant::printing
