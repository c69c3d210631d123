#pragma once
// Frames written as the protocol documents write them ("F5 01 A2 D5 03"), and requests encoded
// through the same path the port task uses.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "devices/dispenser_serial/protocol_codec.hpp"

namespace dorvant::dispenser_serial::testing {

inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::istringstream in{std::string(text)};
  std::string tok;
  while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

inline std::string hex_text(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0x0F];
  }
  return s;
}

// The request bytes for a command, "" when the codec writes none.
inline std::string request(const ProtocolCodec& codec, std::uint8_t address, DispenserCommand command) {
  RequestBuffer buf{};
  const auto n = encode_dispenser_command(PortCommand{address, command}, codec, buf);
  if (!n) return "";
  return hex_text(std::vector<std::uint8_t>(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n)));
}

inline DispenserCommand cmd(DispenserCommandKind kind, std::uint32_t first = 0, std::uint32_t second = 0) {
  return DispenserCommand{kind, first, second};
}

inline std::optional<PortQueueItem> sent(std::uint8_t address, DispenserCommand command) {
  return PortQueueItem{PortCommand{address, command}};
}

}  // namespace dorvant::dispenser_serial::testing
