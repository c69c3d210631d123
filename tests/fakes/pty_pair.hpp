#pragma once
// A pseudo-terminal pair standing in for a serial line: the program opens `port_path()` like a
// serial port; the test (or a pump simulator) reads and writes the master side.
//
//   PtyPair line;
//   auto port = platform::SerialPort::open(line.port_path(), {});
//   line.write({0x01, 0x02});                 // bytes the "device" sends
//   auto got = line.read_for(200ms);          // bytes the program sent
//
// The pair keeps its own descriptor of the slave side open, so the master never sees a hang-up
// while the program closes and reopens the port.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvant::fakes {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& port_path() const { return path_; }
  int master_fd() const { return master_; }
  // The slave side's current settings (as the program set them).
  unsigned int slave_cflag() const;

  void write(const std::vector<std::uint8_t>& bytes) const;
  // Whatever arrives until the line stays quiet for `quiet` after its first byte (or `total`
  // passes: the first byte is waited for that long).
  std::vector<std::uint8_t> read_for(std::chrono::milliseconds quiet,
                                     std::chrono::milliseconds total = std::chrono::milliseconds{2000}) const;
  // Bytes waiting now, without waiting.
  std::vector<std::uint8_t> drain() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace dorvant::fakes
