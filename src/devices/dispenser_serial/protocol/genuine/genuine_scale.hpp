#pragma once
// The decimals a Genuine address works with, given by the port set-up (one entry per nozzle
// address) and fixed for the life of the port's codec and parser.

#include <cstdint>

namespace dorvant::dispenser_serial {

struct GenuineScaleEntry {
  std::uint8_t address = 0;
  std::uint8_t money_dec = 0;
  std::uint8_t volume_dec = 2;
  std::uint8_t ppu_dec = 0;
  friend bool operator==(const GenuineScaleEntry&, const GenuineScaleEntry&) = default;
};

}  // namespace dorvant::dispenser_serial
