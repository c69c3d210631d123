#include "devices/dispenser_serial/port_layout.hpp"

#include <algorithm>

#include "shared/types/record_enum.hpp"

namespace dorvant::dispenser_serial {

namespace {

// The parts in ascending byte order, joined by the separator.
std::string sorted_joined(std::vector<std::string> parts, char separator) {
  std::ranges::sort(parts);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string nozzle_list(const records::DispenserEntity& d) {
  std::vector<std::string> entries;
  entries.reserve(d.nozzles.size());
  for (const auto& n : d.nozzles) entries.push_back(n.id.value_or("-") + "=" + std::to_string(n.address));
  return sorted_joined(std::move(entries), ',');
}

std::string layout_line(const records::DispenserEntity& d) {
  const auto& port = *d.port;
  std::string out = port.id.value_or("-");
  out += '|' + port.port_name;
  out += '|' + std::to_string(port.port_speed);
  out += '|' + std::string(types::enum_name(port.protocol));
  out += '|' + *d.id;
  out += '|' + std::to_string(d.base_address);
  out += '|' + nozzle_list(d);
  return out;
}

}  // namespace

bool polled_dispenser(const records::DispenserEntity& d) {
  return d.id && !d.nozzles.empty() && d.state != records::DispenserState::Inactive && d.port;
}

std::string sorted_lines(const std::vector<records::DispenserEntity>& dispensers) {
  std::vector<std::string> lines;
  for (const auto& d : dispensers) {
    if (polled_dispenser(d)) lines.push_back(layout_line(d));
  }
  return sorted_joined(std::move(lines), '\n');
}

}  // namespace dorvant::dispenser_serial
