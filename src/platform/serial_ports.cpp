#include "platform/serial_ports.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace dorvant::platform {

namespace {

// A tty is a serial port when it has a device behind it; the legacy 8250 driver registers
// ttyS0..ttyS31 whether or not a UART exists, so those count only with a real port type.
bool is_real_port(const std::filesystem::path& tty_class_entry) {
  std::error_code ec;
  if (!std::filesystem::exists(tty_class_entry / "device", ec)) return false;
  const auto name = tty_class_entry.filename().string();
  if (name.rfind("ttyS", 0) != 0) return true;
  const auto driver = std::filesystem::read_symlink(tty_class_entry / "device" / "driver", ec);
  if (ec || driver.filename() != "serial8250") return true;
  std::error_code ec2;
  const auto type_file = tty_class_entry / "type";
  if (!std::filesystem::exists(type_file, ec2)) return false;
  FILE* f = std::fopen(type_file.c_str(), "r");
  if (!f) return false;
  int type = 0;
  const bool read = std::fscanf(f, "%d", &type) == 1;
  std::fclose(f);
  return read && type != 0;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> list_serial_port_names() {
  const std::filesystem::path cls = "/sys/class/tty";
  std::error_code ec;
  std::vector<std::string> names;
  if (!std::filesystem::exists(cls, ec)) return names;
  std::filesystem::directory_iterator it(cls, ec);
  if (ec) return std::unexpected(ec.message());
  for (const auto& entry : it) {
    if (is_real_port(entry.path())) names.push_back("/dev/" + entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dorvant::platform
