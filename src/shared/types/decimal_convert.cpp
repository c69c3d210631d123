/*
 * Turns doubles into decimals by writing out their exact decimal digits and shortening that digit
 * string, and turns decimals back into doubles by rounding in decimal first. The digit helpers
 * work as a chain on one string: it is built from the double's bits, cut one digit at a time and
 * read into a coefficient at the end. Price text is trimmed, parsed and then rounded by the same
 * code as amounts.
 */
#include "shared/types/decimal_convert.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

namespace dorvant::types {

using u128 = DecimalCoefficient;

namespace {

// Decimal digits of m × 5^k (m below 2^53), most significant first.
std::string digits_of_times_pow5(std::uint64_t m, unsigned k) {
  constexpr std::uint32_t base = 1'000'000'000;
  std::vector<std::uint32_t> limbs;  // base 10^9, least significant first
  while (m != 0) {
    limbs.push_back(static_cast<std::uint32_t>(m % base));
    m /= base;
  }
  // The product fits 64 bits: a limb below 10^9 times a factor of at most 1,220,703,125, plus the
  // carry, is about 1.2 × 10^18.
  auto multiply = [&limbs](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t v = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(v % base);
      carry = v / base;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % base));
      carry /= base;
    }
  };
  // 5^13 is the largest power of five below 2^32; the loop leaves k at 12 or less, so the
  // remaining power fits as well.
  constexpr std::uint32_t pow5_13 = 1'220'703'125;
  for (; k >= 13; k -= 13) multiply(pow5_13);
  std::uint32_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  multiply(rest);

  // m must not be zero, or there is no limb to read here. Lower limbs are padded to nine digits:
  // limbs {5, 1} mean 1000000005, not 15.
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

// Removes the last digit; a removed 5..9 raises the digits before it by one.
// An empty string stands for zero (all digits left are leading zeros).
void drop_last_digit(std::string& digits) {
  if (digits.empty()) return;
  const char dropped = digits.back();
  digits.pop_back();
  if (dropped < '5') return;
  // The raise runs left through nines: 1996 loses its 6 and 199 becomes 200. If no digit is left
  // to take it, a leading 1 is inserted, so a lone 7 becomes 1.
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0)
    digits.insert(digits.begin(), '1');
  else
    ++digits[i - 1];
}

// Whether the digit string, read as a whole number, is 2^52 or more.
bool at_least_2_pow_52(const std::string& digits) {
  static constexpr std::string_view two_pow_52 = "4503599627370496";
  std::size_t start = digits.find_first_not_of('0');
  if (start == std::string::npos) return false;
  const std::string_view significant = std::string_view(digits).substr(start);
  // Without leading zeros the longer string is the larger number, and at equal length text order
  // is number order.
  if (significant.size() != two_pow_52.size()) return significant.size() > two_pow_52.size();
  return significant >= two_pow_52;
}

u128 to_coefficient(const std::string& digits) {
  u128 c = 0;
  for (const char ch : digits) c = c * 10 + static_cast<unsigned>(ch - '0');
  return c;
}

// Length in bytes of the Unicode White_Space character that `text` starts with, or 0.
std::size_t leading_space(std::string_view t) {
  if (t.empty()) return 0;
  const auto b = [&t](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  if (b(0) == 0x20 || (b(0) >= 0x09 && b(0) <= 0x0D)) return 1;
  if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() < 3) return 0;
  // The bytes E3 80 80 give 0x3000. The value counts only once the next line has confirmed a
  // three-byte sequence.
  const unsigned cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
  const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                     cp == 0x205F || cp == 0x3000;
  return space ? 3 : 0;
}

// Length in bytes of the Unicode White_Space character that `text` ends with, or 0.
std::size_t trailing_space(std::string_view t) {
  // The tail must be one whole space character: for " x" the length 2 is tried, but leading_space
  // answers 1, so nothing is trimmed.
  for (std::size_t len = 1; len <= 3 && len <= t.size(); ++len)
    if (leading_space(t.substr(t.size() - len)) == len) return len;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view t) {
  while (const std::size_t n = leading_space(t)) t.remove_prefix(n);
  while (const std::size_t n = trailing_space(t)) t.remove_suffix(n);
  return t;
}

std::expected<Decimal, DecimalError> decimal_from_f64(double value) noexcept {
  if (!std::isfinite(value)) return std::unexpected(DecimalError::not_representable);
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  if (magnitude >= 0x1p96) return std::unexpected(DecimalError::not_representable);
  if (magnitude == 0.0) return *Decimal::from_parts(0, 0, negative);

  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  // Subnormals have no implied leading bit and keep the exponent -1074.
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  // Below 2^96 the biased exponent is at most 1118, so e is at most 43 and the 53-bit m still fits
  // 96 bits after the shift.
  if (e >= 0) return *Decimal::from_parts(u128{m} << e, 0, negative);  // a whole number below 2^96
  auto k = static_cast<unsigned>(-e);
  // Halving m while it is even keeps the digit string short: 12.5 comes down to m = 25, k = 1,
  // which gives 125 with scale 1.
  while (k > 0 && (m & 1) == 0) {
    m >>= 1;
    --k;
  }
  if (k == 0) return *Decimal::from_parts(m, 0, negative);

  // Building the digits allocates, and an exception leaving this noexcept function would end the
  // process.
  try {
    // value = m × 2^-k = (m × 5^k) × 10^-k: its exact decimal digits with scale k.
    std::string digits = digits_of_times_pow5(m, k);
    unsigned scale = k;
    while (scale > Decimal::max_scale) {
      drop_last_digit(digits);
      --scale;
    }
    // 0.1 arrives here as 1000000000000000055511151231 with scale 28, is cut to 1000000000000000
    // with scale 16, and the next loop strips it to 1 with scale 1.
    while (scale > 0 && at_least_2_pow_52(digits)) {
      drop_last_digit(digits);
      --scale;
    }
    while (scale > 0 && !digits.empty() && digits.back() == '0') {
      digits.pop_back();
      --scale;
    }
    // The digits run out when the value is too small for 28 places; the result is then a zero that
    // keeps the sign.
    if (digits.empty()) scale = 0;
    return *Decimal::from_parts(to_coefficient(digits), scale, negative);
  } catch (const std::bad_alloc&) {
    return std::unexpected(DecimalError::not_representable);
  }
}

double decimal_to_f64(const Decimal& value, std::uint32_t places) noexcept {
  const unsigned kept = places > Decimal::max_scale ? Decimal::max_scale : places;
  // Rounding before the conversion matters: 1.005 becomes 1.01 here, while the double nearest to
  // 1.005 lies just below it and would round to 1.00.
  return value.round(kept, RoundingMode::HalfAwayFromZero).to_f64();
}

double money_to_f64(const Decimal& value) noexcept { return decimal_to_f64(value, 2); }

double quantity_to_f64(const Decimal& value) noexcept { return decimal_to_f64(value, 3); }

std::optional<double> money_text_to_f64(std::string_view text) {
  const auto parsed = Decimal::parse_plain(trim_white_space(text));
  if (!parsed) return std::nullopt;
  return money_to_f64(*parsed);
}

std::string fixed_text_half_even(double value, unsigned places) {
  // Up to 309 integer digits, sign, point and the fraction.
  std::string out(320 + places, '\0');
  const auto [end, ec] =
      std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, static_cast<int>(places));
  // If the conversion fails, the result is an empty string.
  out.resize(ec == std::errc{} ? static_cast<std::size_t>(end - out.data()) : 0);
  return out;
}

}  // namespace dorvant::types
