// Reading decimals from text: plain notation, scientific notation, and the JSON double form.

#include <charconv>
#include <cmath>

#include "shared/types/decimal.hpp"
#include "shared/types/decimal_wide.hpp"

namespace dorvant::types {

using decimal_detail::pow10;
using u128 = DecimalCoefficient;

namespace {

constexpr u128 kParseLimit = Decimal::coefficient_limit;

std::unexpected<DecimalError> refused() noexcept { return std::unexpected(DecimalError::invalid_text); }

// The kept digits plus the first dropped one (5..9 raise the magnitude); the rest of the text
// is not looked at.
std::expected<Decimal, DecimalError> round_at_dropped(u128 kept, unsigned scale, bool negative,
                                                      unsigned dropped) noexcept {
  // The raise can carry kept up to the limit itself: 7.9228162514264337593543950335 followed by a
  // 5 becomes 2^96 with scale 28, and fit then drops one more digit. With scale 0 there is no
  // digit to give up, so the text is refused.
  if (dropped >= 5) ++kept;
  if (kept < kParseLimit) return *Decimal::from_parts(kept, scale, negative);
  auto fitted = decimal_detail::fit(decimal_detail::U256::from(kept), scale, negative);
  if (!fitted) return refused();
  return fitted;
}

// Optional sign, then at least one digit; the value capped at 1000 (larger exponents are
// refused anyway).
std::optional<long> read_exponent(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A bare "e" or "e+" has no digits and is refused.
  if (i == text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch < '0' || ch > '9') return std::nullopt;
    // The value stops growing at 10009 at most, so a long exponent cannot overflow, yet its
    // remaining characters are still checked.
    if (value <= 1000) value = value * 10 + (ch - '0');
  }
  return negative ? -value : value;
}

// The fewest significant digits that read back as `value` (finite, below 2^96 in magnitude),
// written in positional notation: 1e21 -> "1" and 21 zeros, 5e-7 -> "0.0000005". Returns the
// length written to `out`, which must hold 1100 characters.
std::size_t shortest_positional(double value, char* out) noexcept {
  // The shortest scientific form needs at most 24 characters: a sign, 17 digits, a point and an
  // exponent such as e-308. Both local buffers therefore suffice.
  char sci[32];
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, static_cast<std::size_t>(result.ptr - sci));
  const std::size_t e = text.find('e');
  std::size_t n = 0;
  std::size_t i = 0;
  if (text[0] == '-') {
    out[n++] = '-';
    i = 1;
  }
  char digits[20];
  std::size_t count = 0;
  for (; i < e; ++i)
    if (text[i] != '.') digits[count++] = text[i];
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // digits d1 d2 ... dk stand for d1.d2...dk × 10^exponent
  const long point = exponent + 1;  // digits before the point
  // For 5e-7 the exponent -7 gives point = -6, so six zeros follow "0." before the 5.
  if (point <= 0) {
    out[n++] = '0';
    out[n++] = '.';
    for (long z = 0; z < -point; ++z) out[n++] = '0';
    for (std::size_t d = 0; d < count; ++d) out[n++] = digits[d];
  } else {
    // Places beyond the known digits are filled with zeros; 1.25e+01 has point = 2 and gives "12",
    // then ".5".
    for (long d = 0; d < point; ++d) out[n++] = static_cast<std::size_t>(d) < count ? digits[d] : '0';
    if (static_cast<std::size_t>(point) < count) {
      out[n++] = '.';
      for (std::size_t d = static_cast<std::size_t>(point); d < count; ++d) out[n++] = digits[d];
    }
  }
  return n;
}

}  // namespace

std::expected<Decimal, DecimalError> Decimal::parse_plain(std::string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  u128 coefficient = 0;
  unsigned scale = 0;
  bool digit_seen = false;
  bool point_seen = false;
  for (; i < n; ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      const auto digit = static_cast<unsigned>(ch - '0');
      const u128 next = coefficient * 10 + digit;  // coefficient < 2^96: no wrap
      // Too many digits before the point are refused, since dropping one would change the size of
      // the number. After the point, the first digit that does not fit ends the reading with a
      // rounding.
      if (!point_seen) {
        if (next >= kParseLimit) return refused();
        coefficient = next;
      } else if (scale < max_scale && next < kParseLimit) {
        coefficient = next;
        ++scale;
      } else {
        return round_at_dropped(coefficient, scale, negative, digit);
      }
      digit_seen = true;
    } else if (ch == '_') {
      // Underscores are skipped anywhere after the first digit, so "1_000" and "1_" pass but "_1"
      // does not.
      if (!digit_seen) return refused();
    } else if (ch == '.') {
      if (point_seen) return refused();
      point_seen = true;
    } else {
      return refused();
    }
  }
  // Digits may be missing on one side of the point, as in "5." or ".5", but not on both; empty
  // text and a lone sign are refused too.
  if (!digit_seen) return refused();
  return *from_parts(coefficient, scale, negative);
}

std::expected<Decimal, DecimalError> Decimal::parse_scientific(std::string_view text) noexcept {
  const std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return refused();
  // The mantissa is already rounded to what a decimal can hold before the exponent is applied.
  const auto mantissa = parse_plain(text.substr(0, e));
  if (!mantissa) return refused();
  const auto exponent = read_exponent(text.substr(e + 1));
  if (!exponent) return refused();
  u128 coefficient = mantissa->coefficient();
  long scale = static_cast<long>(mantissa->scale());
  if (*exponent <= 0) {
    // A negative exponent only adds places: "1.5e-3" is 15 with scale 4. Beyond 28 places the text
    // is refused, not rounded.
    scale -= *exponent;
    if (scale > static_cast<long>(max_scale)) return refused();
  } else {
    // This bound also keeps grow within the pow10 table.
    if (*exponent > static_cast<long>(max_scale)) return refused();
    if (*exponent <= scale) {
      scale -= *exponent;
    } else {
      // Once the exponent has used up the scale, the rest multiplies the coefficient: "1.5e3" has
      // scale 1, so 15 × 10^2 = 1500. The product can exceed 128 bits, so the overflow check must
      // come before the comparison with the limit.
      const auto grow = static_cast<std::size_t>(*exponent - scale);
      if (__builtin_mul_overflow(coefficient, pow10[grow], &coefficient) || coefficient >= kParseLimit)
        return refused();
      scale = 0;
    }
  }
  return *from_parts(coefficient, static_cast<unsigned>(scale), mantissa->is_negative());
}

std::expected<Decimal, DecimalError> Decimal::parse(std::string_view text) noexcept {
  // When both readings fail, the caller gets the error of the scientific one.
  if (auto plain = parse_plain(text)) return plain;
  return parse_scientific(text);
}

std::expected<Decimal, DecimalError> Decimal::from_json_double(double value) noexcept {
  if (!std::isfinite(value)) return std::unexpected(DecimalError::not_representable);
  if (std::fabs(value) >= 0x1p96) return std::unexpected(DecimalError::not_representable);
  char text[1100];
  const std::size_t length = shortest_positional(value, text);
  // Going through the shortest text makes 0.1 exactly 1 with scale 1. Places that do not fit are
  // rounded by parse_plain, so a tiny value such as 5e-324 becomes zero.
  auto parsed = parse_plain(std::string_view(text, length));
  if (!parsed) return std::unexpected(DecimalError::not_representable);
  return parsed;
}

}  // namespace dorvant::types
