/*
 * Checks opening, locking, reading and writing of serial lines, and which devices count as such.
 * The tests drive one end of a pseudo-terminal through PtyPair and hand the path of the other end
 * to SerialPort::open, so no hardware is needed. An open port holds its line exclusively until it
 * is closed or destroyed, and failures carry a kind that the tests compare. Device recognition and
 * port listing run on folder trees built to look like those of sysfs.
 */
#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/pty_pair.hpp"
#include "platform/serial_ports.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::platform {
namespace {

using namespace std::chrono_literals;
using fakes::PtyPair;

TEST(SerialPortTest, WordFormatsGiveTheirControlFlags) {
  struct Case {
    SerialWordFormat format;
    tcflag_t size;
    bool parity;
    bool odd;
    bool two_stop;
  };
  // The rows cover parity and stop bits separately: 7E2 sets PARENB and CSTOPB but not PARODD, and
  // 8 data bits with odd parity set PARENB and PARODD together.
  const Case cases[] = {
      {kWord8N1, CS8, false, false, false},
      {kWord8E1, CS8, true, false, false},
      {kWord7E2, CS7, true, false, true},
      {{8, SerialParity::Odd, 1}, CS8, true, true, false},
      {{5, SerialParity::None, 2}, CS5, false, false, true},
  };
  for (const auto& c : cases) {
    const auto flags = serial_control_flags(c.format);
    ASSERT_TRUE(flags.has_value());
    // CSIZE is a mask over several bits, so the size is compared as a value, while the single-bit
    // flags below are tested against zero.
    EXPECT_EQ(*flags & CSIZE, c.size);
    EXPECT_EQ((*flags & PARENB) != 0, c.parity);
    EXPECT_EQ((*flags & PARODD) != 0, c.odd);
    EXPECT_EQ((*flags & CSTOPB) != 0, c.two_stop);
    // CRTSCTS off means no hardware flow control. CREAD enables the receiver, and CLOCAL ignores
    // the modem lines, so the port works without a carrier signal.
    EXPECT_EQ(*flags & CRTSCTS, 0u);
    EXPECT_NE(*flags & CREAD, 0u);
    EXPECT_NE(*flags & CLOCAL, 0u);
    // What a pseudo-terminal keeps of them reaches the line.
    PtyPair line;
    auto port = SerialPort::open(line.port_path(), {9600, c.format, 100ms});
    ASSERT_TRUE(port.has_value()) << port.error().message;
    // Stop bits are the part compared on the line itself. A Linux pseudo-terminal forces CS8 and
    // clears PARENB, so size and parity would not show there, yet the open must still succeed.
    EXPECT_EQ((line.slave_cflag() & CSTOPB) != 0, c.two_stop);
  }
}

TEST(SerialPortTest, RefusedOpensNameTheirKind) {
  PtyPair line;
  struct Case {
    std::string path;
    SerialSettings settings;
    SerialErrorKind kind;
  };
  // The settings rows use a line that does open with valid settings, so 12345 baud, 9 data bits
  // and 3 stop bits are each the sole reason for refusal. /dev/null exists but is no terminal,
  // hence InvalidInput rather than NotFound.
  const Case cases[] = {
      {"/dev/dorvant-no-such-tty", {}, SerialErrorKind::NotFound},
      {line.port_path(), {12345, kWord8N1, 100ms}, SerialErrorKind::InvalidInput},
      {line.port_path(), {9600, {9, SerialParity::None, 1}, 100ms}, SerialErrorKind::InvalidInput},
      {line.port_path(), {9600, {8, SerialParity::None, 3}, 100ms}, SerialErrorKind::InvalidInput},
      {"/dev/null", {}, SerialErrorKind::InvalidInput},
  };
  for (const auto& c : cases) {
    auto port = SerialPort::open(c.path, c.settings);
    ASSERT_FALSE(port.has_value()) << c.path;
    EXPECT_EQ(port.error().kind, c.kind) << c.path << ": " << port.error().message;
  }
  // A refused open leaves the line free.
  EXPECT_TRUE(SerialPort::open(line.port_path(), {}).has_value());
}

// Only a serial line is opened. Anything else is refused before it is opened or locked: the
// file below is locked by the test, so a lock tried first would answer Busy; /dev/ptmx would
// hand out a fresh pseudo-terminal; a FIFO or /dev/zero would be taken as a line.
TEST(SerialPortTest, OnlySerialPortsAndPseudoTerminalsAreOpened) {
  dorvant::testing::TempDir dir;
  const auto file = dir.path() / "shadow";
  std::ofstream(file) << "root:x:0:0";
  // A flock belongs to the open file description, so a second open of the file conflicts with this
  // one even inside the same process.
  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A name that begins with tty must not be enough: one of these leads to a device that is no
  // terminal, the other is a folder.
  std::filesystem::create_symlink("/dev/zero", dir.path() / "ttyZero");
  std::filesystem::create_directory(dir.path() / "ttyDir");
  for (const std::string& path :
       {file.string(), fifo.string(), (dir.path() / "ttyZero").string(), (dir.path() / "ttyDir").string(),
        std::string("/dev/zero"), std::string("/dev/null"), std::string("/dev/ptmx")}) {
    auto port = SerialPort::open(path, {});
    ASSERT_FALSE(port.has_value()) << path;
    EXPECT_EQ(port.error().kind, SerialErrorKind::InvalidInput) << path << ": " << port.error().message;
    // The message repeats the path as the caller gave it, so for ttyZero it names the link and not
    // /dev/zero.
    EXPECT_EQ(port.error().message, "open: " + path + " is not a serial port or pseudo-terminal");
  }
  ::close(held);

  // A pseudo-terminal, also through a link (the links DORVANT_SERIAL_LINKS names).
  PtyPair line;
  std::filesystem::create_symlink(line.port_path(), dir.path() / "ttyV0");
  auto linked = SerialPort::open((dir.path() / "ttyV0").string(), {});
  ASSERT_TRUE(linked.has_value()) << linked.error().message;
  // The hold is on the device and not on the name: opened through ttyV0, the line is also taken
  // under its own path.
  EXPECT_FALSE(SerialPort::open(line.port_path(), {}).has_value()) << "the link's line is held";
}

TEST(SerialPortTest, SerialLineDevicesByTheirClass) {
  dorvant::testing::TempDir dir;
  const auto classes = dir.path() / "class";
  std::filesystem::create_directories(classes / "tty");
  std::filesystem::create_directories(classes / "mem");
  // Builds one entry of the char folder as sysfs lays it out: named major:minor, with a subsystem
  // link to its class and, if device is true, a device folder for the hardware behind it.
  auto entry = [&](const std::string& name, const std::string& cls, bool device) {
    const auto e = dir.path() / "char" / name;
    std::filesystem::create_directories(e);
    std::filesystem::create_directory_symlink(classes / cls, e / "subsystem");
    if (device) std::filesystem::create_directories(e / "device");
  };
  entry("4:64", "tty", true);   // ttyS0
  entry("188:0", "tty", true);  // ttyUSB0
  entry("4:1", "tty", false);   // tty1, a virtual console
  entry("5:2", "tty", false);   // ptmx
  entry("1:5", "mem", true);    // zero
  const auto char_dir = dir.path() / "char";
  struct DeviceCase {
    unsigned major_number, minor_number;
    bool serial;
  };
  // An entry needs both the tty class and a device: 4:1 lacks the device and 1:5 is of class mem,
  // while 166:0 has no entry at all. 136:3 and 143:1048575 have none either, yet count as serial,
  // because majors 136 to 143 are the Linux pseudo-terminal slaves; 1048575 is the highest 20-bit
  // minor number.
  const DeviceCase cases[] = {{4, 64, true}, {188, 0, true},  {4, 1, false},  {5, 2, false},
                              {1, 5, false}, {166, 0, false}, {136, 3, true}, {143, 1048575, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_serial_line_device(makedev(c.major_number, c.minor_number), char_dir), c.serial)
        << c.major_number << ":" << c.minor_number;
  }
}

TEST(SerialPortTest, OpenIsExclusiveUntilClosed) {
  PtyPair line;
  auto first = SerialPort::open(line.port_path(), {9600, kWord7E2, 100ms});
  ASSERT_TRUE(first.has_value());
  auto second = SerialPort::open(line.port_path(), {});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, SerialErrorKind::Busy);
  // The Busy answer above must come from the hold of first and end with it, so the next open is
  // tried while second is still an error.
  first->close();
  EXPECT_FALSE(first->is_open());
  // Closing clears the exclusive flag, though the master side stays open; a parity the
  // pseudo-terminal cannot keep does not refuse the reopen either.
  auto third = SerialPort::open(line.port_path(), {9600, kWord8E1, 100ms});
  ASSERT_TRUE(third.has_value()) << third.error().message;
  // Dropping a moved-from port does not release the line its new owner holds.
  {
    SerialPort moved = std::move(*third);
    EXPECT_FALSE(SerialPort::open(line.port_path(), {}).has_value());
  }
  // The end of the block destroyed moved and with it the hold. third still exists but no longer
  // owns the line, so it must not keep it busy.
  EXPECT_TRUE(SerialPort::open(line.port_path(), {}).has_value());
}

TEST(SerialPortTest, BytesCrossTheLineBothWays) {
  PtyPair line;
  auto port = SerialPort::open(line.port_path(), {9600, kWord8E1, 100ms});
  ASSERT_TRUE(port.has_value());
  const std::vector<std::uint8_t> request = {0xF5, 0x01, 0xA2, 0xD5, 0x03, 0x00, 0x0A, 0x0D, 0x11, 0x13};
  ASSERT_TRUE(port->write_all(request).has_value());
  EXPECT_EQ(line.read_for(50ms), request);  // raw: no translation of CR, LF, XON, XOFF, NUL

  // These bytes would suffer in a terminal's usual mode: 0x03 is the interrupt character and would
  // be swallowed, and 0x0D would arrive as 0x0A.
  line.write({0x10, 0x02, 0x0D, 0x0A, 0x03});
  std::uint8_t buf[64];
  std::vector<std::uint8_t> got;
  // A read may return fewer bytes than were written, so the pieces are gathered until all five are
  // there. A timeout ends the loop through the ASSERT.
  while (got.size() < 5) {
    auto n = port->read(buf);
    ASSERT_TRUE(n.has_value()) << n.error().message;
    got.insert(got.end(), buf, buf + *n);
  }
  EXPECT_EQ(got, (std::vector<std::uint8_t>{0x10, 0x02, 0x0D, 0x0A, 0x03}));
}

TEST(SerialPortTest, QuietLineReportsTimeoutAsItsOwnKind) {
  PtyPair line;
  auto port = SerialPort::open(line.port_path(), {9600, kWord8N1, 100ms});
  ASSERT_TRUE(port.has_value());
  std::uint8_t buf[16];
  // 100ms repeats the value given at open, and 20ms shows that a change takes effect on a port
  // already in use.
  for (const auto timeout : {100ms, 20ms}) {
    ASSERT_TRUE(port->set_timeout(timeout).has_value());
    const auto start = std::chrono::steady_clock::now();
    auto n = port->read(buf);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().kind, SerialErrorKind::TimedOut);
    // The 2ms allow for rounding in timers. There is no upper bound, so a busy machine cannot fail
    // the test by being slow.
    EXPECT_GE(waited, timeout - 2ms);
    EXPECT_EQ(port->timeout(), timeout);
  }
  // A byte arriving within the wait ends it at once.
  ASSERT_TRUE(port->set_timeout(1000ms).has_value());
  // The byte comes from a second thread because read blocks this one. The 30ms delay makes it
  // likely that the read is already waiting.
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    line.write({0x42});
  });
  auto n = port->read(buf);
  // The join stands before the ASSERT, which returns on failure: destroying a thread that is still
  // joinable would end the whole program.
  late.join();
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(buf[0], 0x42);
}

TEST(SerialPortTest, ClearInputDropsWaitingBytes) {
  PtyPair line;
  auto port = SerialPort::open(line.port_path(), {9600, kWord8N1, 30ms});
  ASSERT_TRUE(port.has_value());
  line.write({1, 2, 3});
  // Gives the bytes time to reach the port's input queue. Cleared too early, the queue would be
  // empty and the bytes would turn up in the read below.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(port->clear_input().has_value());
  std::uint8_t buf[8];
  auto n = port->read(buf);
  ASSERT_FALSE(n.has_value());
  // A timeout is the proof that nothing was left: one surviving byte would have made the read
  // succeed.
  EXPECT_EQ(n.error().kind, SerialErrorKind::TimedOut);
}

TEST(SerialPortTest, ClosedPortRefusesEveryOperation) {
  PtyPair line;
  auto port = SerialPort::open(line.port_path(), {});
  ASSERT_TRUE(port.has_value());
  port->close();
  std::uint8_t buf[4];
  // After close each call reports an error through its result instead of waiting or touching a
  // descriptor the port no longer owns.
  EXPECT_FALSE(port->read(buf).has_value());
  EXPECT_FALSE(port->write_all(std::vector<std::uint8_t>{1}).has_value());
  EXPECT_FALSE(port->clear_input().has_value());
}

TEST(SerialPortsTest, RealPortsAndConfiguredLinks) {
  dorvant::testing::TempDir dir;
  const auto cls = dir.path() / "class";
  // ttyUSB0: device behind it; tty0: virtual console (no device); ttyS0: 8250 without a UART;
  // ttyS1: 8250 with a UART; ttyACM0: device.
  auto make = [&](const std::string& name, bool device, std::optional<std::string> driver, std::optional<int> type) {
    const auto e = cls / name;
    std::filesystem::create_directories(e);
    if (device) {
      // The driver link made below ends in a folder named after the driver, so the last part of
      // its target is the driver's name.
      std::filesystem::create_directories(dir.path() / "devices" / name / "drv" / (driver ? *driver : "other"));
      std::filesystem::create_directories(dir.path() / "devices" / name);
      std::filesystem::create_directory_symlink(dir.path() / "devices" / name, e / "device");
      std::filesystem::create_directory_symlink(dir.path() / "devices" / name / "drv" / (driver ? *driver : "other"),
                                                dir.path() / "devices" / name / "driver");
    }
    if (type) std::ofstream(e / "type") << *type << "\n";
  };
  make("ttyUSB0", true, std::nullopt, std::nullopt);
  make("tty0", false, std::nullopt, std::nullopt);
  // ttyS0 and ttyS1 share driver and device, so the type file alone decides: 0 drops the port, 4
  // keeps it.
  make("ttyS0", true, "serial8250", 0);
  make("ttyS1", true, "serial8250", 4);
  make("ttyACM0", true, std::nullopt, std::nullopt);

  PtyPair a;
  PtyPair b;
  struct Case {
    std::string links;
    std::vector<std::string> extra;
  };
  // The links text is a list separated by colons. A path given twice appears once, and empty parts
  // and paths that do not exist are skipped without failing the call.
  const Case cases[] = {
      {"", {}},
      {a.port_path(), {a.port_path()}},
      {a.port_path() + ":" + b.port_path() + ":" + a.port_path(), {a.port_path(), b.port_path()}},
      {":/tmp/dorvant-no-such-link::" + b.port_path(), {b.port_path()}},
      {(dir.path() / "class").string(), {}},  // a folder is no terminal
  };
  for (const auto& c : cases) {
    auto names = list_serial_port_names(cls, c.links);
    ASSERT_TRUE(names.has_value());
    // Three of the five made entries are expected, with /dev/ in front of their names; tty0 and
    // ttyS0 must be absent from the list.
    std::vector<std::string> want = {"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB0"};
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    // Links and ports are sorted as one list: a link such as /dev/pts/3 comes before /dev/ttyACM0,
    // not after the ports.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(*names, want) << c.links;
  }
  // A missing class folder gives the links alone; the variable feeds the plain form.
  EXPECT_EQ(*list_serial_port_names(dir.path() / "none", a.port_path()), std::vector<std::string>{a.port_path()});
  dorvant::testing::ScopedEnv env(kSerialLinksVariable, a.port_path());
  auto live = list_serial_port_names();
  ASSERT_TRUE(live.has_value());
  // Called without arguments, the list also holds the real ports of the machine, so the test looks
  // for the link instead of comparing the whole list.
  EXPECT_NE(std::find(live->begin(), live->end(), a.port_path()), live->end());
}

}  // namespace
}  // namespace dorvant::platform
