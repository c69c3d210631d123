#include "devices/printing/serial_printer.hpp"

#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fakes/pty_pair.hpp"
#include "platform/serial_port.hpp"

namespace dorvant::printing {
namespace {

using namespace std::chrono_literals;

TEST(SerialPrinter, TheLineReceivesTheWholeJobAt8N1) {
  fakes::PtyPair line;
  std::string job("\x1B\x40\x1B\x45\x01", 5);
  for (int i = 0; i < 3000; ++i) job += static_cast<char>(i % 256);
  job += std::string("\x1D\x56\x00", 3);

  std::vector<std::uint8_t> got;
  std::thread reader([&] { got = line.read_for(300ms, 10s); });
  auto sent = send_to_serial_printer(line.port_path(), job, 500ms);
  reader.join();
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(std::string(got.begin(), got.end()), job);
  const auto flags = line.slave_cflag();
  EXPECT_EQ(flags & CSIZE, static_cast<unsigned>(CS8));
  EXPECT_EQ(flags & (PARENB | CSTOPB), 0u);
}

TEST(SerialPrinter, OpenFailuresNameThePort) {
  fakes::PtyPair line;
  auto held = platform::SerialPort::open(line.port_path(), {});
  ASSERT_TRUE(held);
  for (const auto& port : {std::string("/dev/no-such-printer"), line.port_path()}) {
    auto result = send_to_serial_printer(port, "x", 100ms);
    ASSERT_FALSE(result) << port;
    EXPECT_TRUE(result.error().text().starts_with("Failed to open printer port " + port + ": "))
        << result.error().text();
  }
}

}  // namespace
}  // namespace dorvant::printing
