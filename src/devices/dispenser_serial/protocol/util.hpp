#pragma once
// Small pure helpers the dispenser protocols share: check values, packed BCD, exact changes of
// decimal places, preset field limits and the texts of bytes in log lines.
//
//   xor_check_byte(frame_without_check)           // default protocol's 7-bit XOR
//   crc16_arc(bytes), crc16_xmodem(bytes), crc8_maxim(bytes)
//   decode_bcd3({0x01, 0x25, 0x00}) == 12500
//   rescale_decimals(1050, 2, 3) == 10500; rescale_decimals(1055, 3, 2) == nothing (not exact)
//   preset_limits_for_digits(6, 3) == PresetLimits{99999, 1}

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devices/dispenser_serial/protocol_codec.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/decimal.hpp"

namespace dorvant::dispenser_serial {

using Bytes = std::span<const std::uint8_t>;

// XOR of all bytes, masked with 0x7F. The sequence is not empty.
std::uint8_t xor_check_byte(Bytes bytes);

// CRC-16/ARC (poly 0x8005 reflected, init 0): Sanki frames.
std::uint16_t crc16_arc(Bytes bytes);
// CRC-16/XMODEM (poly 0x1021, init 0, not reflected): Shelf frames.
std::uint16_t crc16_xmodem(Bytes bytes);
// CRC-8/MAXIM (poly 0x31 reflected, init 0): Genuine frames.
std::uint8_t crc8_maxim(Bytes bytes);

// Packed BCD, most significant byte first. Nibbles above 9 count with their value (0x1A reads 20).
std::uint16_t decode_bcd2(Bytes two);
std::uint32_t decode_bcd3(Bytes three);
std::uint32_t decode_bcd4(Bytes four);
std::uint32_t decode_bcd5(Bytes five);  // modulo 2^32
std::uint64_t decode_bcd6(Bytes six);

// Writes `value` modulo 10^(2 * out.size()) as packed BCD into `out`.
void encode_bcd(std::uint64_t value, std::span<std::uint8_t> out);

// 10^n, or none when it does not fit 64 bits.
std::optional<std::uint64_t> pow10_u64(unsigned n);

// The value with `to` decimals in place of `from`, exactly, or none (overflow, or a remainder
// when decimals are dropped).
std::optional<std::uint64_t> rescale_decimals(std::uint64_t value, unsigned from, unsigned to);

// The limits of a preset field of `digits` decimal digits carrying `decimals` decimals, in
// hundredths; none when they do not fit 32 bits.
std::optional<PresetLimits> preset_limits_for_digits(std::uint8_t digits, std::uint8_t decimals);

// A dispenser's largest single pour must be above zero when it is given.
types::Result<void> validate_max_single_volume(const std::optional<types::Decimal>& max_single_volume);

// Log forms: "0x4A" and "[10, 02, 30]".
std::string hex_byte(std::uint8_t b);
std::string hex_list(Bytes bytes);

}  // namespace dorvant::dispenser_serial
