#include "devices/printing/serial_printer.hpp"

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// A 19 KB receipt (a logo makes it that long) on a line that takes 960 bytes a second, as
// 9600 baud does: the line opens room for a second's bytes at a time, far later than the
// port's 100 ms, and the whole receipt still goes out.
TEST(SerialPrinter, ALongReceiptPrintsOnASlowLine) {
  fakes::PtyPair line;
  std::string job;
  for (std::size_t i = 0; i < std::size_t{19} * 1024; ++i) job += static_cast<char>(i * 7 % 256);
  std::atomic<bool> written{false};
  std::string got;
  std::thread printer([&] {
    // Takes 960 bytes a second, counted from the start (a late turn catches up), while the
    // job is being written; then whatever waits.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + 120s;
    while (!written && std::chrono::steady_clock::now() < deadline) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
      const auto allowed = static_cast<std::size_t>(seconds.count()) * 960;
      while (got.size() < allowed) {
        std::uint8_t buf[960];
        const auto n = ::read(line.master_fd(), buf, std::min(sizeof buf, allowed - got.size()));
        if (n <= 0) break;
        got.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(20ms);
    }
    const auto rest_deadline = std::chrono::steady_clock::now() + 30s;
    while (got.size() < job.size() && std::chrono::steady_clock::now() < rest_deadline) {
      const auto chunk = line.read_for(50ms, 50ms);
      got.append(chunk.begin(), chunk.end());
    }
  });
  auto sent = send_to_serial_printer(line.port_path(), job, 100ms);
  written = true;
  printer.join();
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(got, job);
  EXPECT_EQ(platform::serial_write_limit(job.size(), 9600, platform::kWord8N1, 100ms), 25433ms);
  EXPECT_EQ(platform::serial_write_limit(10, 9600, platform::kWord7E2, 100ms), 115ms);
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
  // A port name that is no serial line is refused as such.
  for (const std::string port : {"/dev/zero", "/dev/ptmx"}) {
    auto result = send_to_serial_printer(port, "x", 100ms);
    ASSERT_FALSE(result) << port;
    EXPECT_EQ(result.error().text(),
              "Failed to open printer port " + port + ": open: " + port + " is not a serial port or pseudo-terminal");
  }
}

}  // namespace
}  // namespace dorvant::printing
