#include "devices/dispenser_serial/protocol/util.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "devices/dispenser_serial/dispenser_errors.hpp"

namespace dorvant::dispenser_serial {

namespace {

constexpr std::array<std::uint16_t, 256> make_arc_table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : (c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<std::uint16_t, 256> make_xmodem_table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? static_cast<std::uint16_t>((c << 1) ^ 0x1021) : (c << 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> make_maxim_table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint8_t>((c >> 1) ^ 0x8C) : (c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kArc = make_arc_table();
constexpr auto kXmodem = make_xmodem_table();
constexpr auto kMaxim = make_maxim_table();

std::uint64_t bcd_value(Bytes bytes) {
  std::uint64_t v = 0;
  for (auto b : bytes) v = v * 100 + (b >> 4) * 10u + (b & 0x0F);
  return v;
}

}  // namespace

std::uint8_t xor_check_byte(Bytes bytes) {
  std::uint8_t x = 0;
  for (auto b : bytes) x ^= b;
  return x & 0x7F;
}

std::uint16_t crc16_arc(Bytes bytes) {
  std::uint16_t crc = 0;
  for (auto b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ kArc[(crc ^ b) & 0xFF]);
  return crc;
}

std::uint16_t crc16_xmodem(Bytes bytes) {
  std::uint16_t crc = 0;
  for (auto b : bytes) crc = static_cast<std::uint16_t>((crc << 8) ^ kXmodem[((crc >> 8) ^ b) & 0xFF]);
  return crc;
}

std::uint8_t crc8_maxim(Bytes bytes) {
  std::uint8_t crc = 0;
  for (auto b : bytes) crc = kMaxim[crc ^ b];
  return crc;
}

std::uint16_t decode_bcd2(Bytes two) { return static_cast<std::uint16_t>(bcd_value(two.first(2))); }
std::uint32_t decode_bcd3(Bytes three) { return static_cast<std::uint32_t>(bcd_value(three.first(3))); }
std::uint32_t decode_bcd4(Bytes four) { return static_cast<std::uint32_t>(bcd_value(four.first(4))); }
std::uint32_t decode_bcd5(Bytes five) { return static_cast<std::uint32_t>(bcd_value(five.first(5))); }
std::uint64_t decode_bcd6(Bytes six) { return bcd_value(six.first(6)); }

void encode_bcd(std::uint64_t value, std::span<std::uint8_t> out) {
  for (std::size_t i = out.size(); i-- > 0;) {
    const auto pair = static_cast<std::uint8_t>(value % 100);
    value /= 100;
    out[i] = static_cast<std::uint8_t>((pair / 10) << 4 | (pair % 10));
  }
}

std::optional<std::uint64_t> pow10_u64(unsigned n) {
  // Repeated squaring with an overflow check at every product.
  std::uint64_t result = 1;
  std::uint64_t base = 10;
  bool base_ok = true;
  while (n > 0) {
    if (n & 1) {
      if (!base_ok || result > std::numeric_limits<std::uint64_t>::max() / base) return std::nullopt;
      result *= base;
    }
    n >>= 1;
    if (n > 0) {
      if (!base_ok || base > std::numeric_limits<std::uint32_t>::max()) {
        base_ok = false;
      } else {
        base *= base;
      }
    }
  }
  return result;
}

std::optional<std::uint64_t> rescale_decimals(std::uint64_t value, unsigned from, unsigned to) {
  if (from == to) return value;
  if (to > from) {
    const auto p = pow10_u64(to - from);
    if (!p) return std::nullopt;
    if (value != 0 && value > std::numeric_limits<std::uint64_t>::max() / *p) return std::nullopt;
    return value * *p;
  }
  const auto d = pow10_u64(from - to);
  if (!d) return value == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
  if (value < *d) return value == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
  if (value % *d != 0) return std::nullopt;
  return value / *d;
}

std::optional<PresetLimits> preset_limits_for_digits(std::uint8_t digits, std::uint8_t decimals) {
  const auto top = pow10_u64(digits);
  if (!top) return std::nullopt;
  const std::uint64_t m = *top - 1;
  constexpr std::uint64_t u32max = std::numeric_limits<std::uint32_t>::max();
  if (decimals < 2) {
    const std::uint64_t f = decimals == 0 ? 100 : 10;
    if (m > std::numeric_limits<std::uint64_t>::max() / f) return std::nullopt;
    const std::uint64_t max = m * f;
    if (max > u32max) return std::nullopt;
    return PresetLimits{static_cast<std::uint32_t>(max), static_cast<std::uint32_t>(f)};
  }
  const auto d = pow10_u64(decimals - 2u);
  if (!d) return std::nullopt;
  const std::uint64_t q = m / *d;
  if (q > u32max) return std::nullopt;
  return PresetLimits{static_cast<std::uint32_t>(q), 1};
}

types::Result<void> validate_max_single_volume(const std::optional<types::Decimal>& max_single_volume) {
  if (!max_single_volume || max_single_volume->signum() > 0) return {};
  return std::unexpected(types::AppError(types::AppErrorKind::Validation, error_codes::kMaxSingleVolumeNotPositive));
}

std::string hex_byte(std::uint8_t b) { return fmt::format("0x{:02X}", b); }

std::string hex_list(Bytes bytes) {
  std::string s = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ", ";
    fmt::format_to(std::back_inserter(s), "{:02X}", bytes[i]);
  }
  s += "]";
  return s;
}

}  // namespace dorvant::dispenser_serial
