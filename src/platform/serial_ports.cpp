#include "platform/serial_ports.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

std::expected<std::vector<std::string>, std::string> list_serial_port_names(const std::filesystem::path& tty_class,
                                                                            std::string_view links) {
  std::error_code ec;
  std::vector<std::string> names;
  if (std::filesystem::exists(tty_class, ec)) {
    std::filesystem::directory_iterator it(tty_class, ec);
    if (ec) return std::unexpected(ec.message());
    for (const auto& entry : it) {
      if (is_real_port(entry.path())) names.push_back("/dev/" + entry.path().filename().string());
    }
  }
  // Configured links count only while the device behind them exists and is a terminal.
  std::size_t start = 0;
  while (start <= links.size()) {
    const auto end = std::min(links.find(':', start), links.size());
    const std::string link(links.substr(start, end - start));
    start = end + 1;
    if (link.empty()) continue;
    std::error_code lec;
    if (std::filesystem::is_character_file(link, lec)) names.push_back(link);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::expected<std::vector<std::string>, std::string> list_serial_port_names() {
  const char* links = std::getenv(kSerialLinksVariable);
  return list_serial_port_names("/sys/class/tty", links ? std::string_view(links) : std::string_view());
}

}  // namespace dorvant::platform
