#pragma once
// Exact decimal number used for money and quantities.
//
// A value is a magnitude (the coefficient, below 2^96), a sign and a scale of 0..28 digits
// after the point. The scale is part of the value's text: "12.50" stays "12.50", while 10.0 and
// 10.00 compare equal (ordering and hashing follow that equality).
//
// Errors: the checked_* functions and the parsers return std::expected. The arithmetic
// operators throw DecimalOverflow, the one exception this code base allows across a layer;
// the command boundary turns it into the error Validation("decimal_overflow").

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dorvant::types {

__extension__ typedef unsigned __int128 DecimalCoefficient;

enum class DecimalError {
  overflow,           // the result's magnitude reaches 2^96 even at scale 0
  division_by_zero,   // divisor is zero
  invalid_text,       // text is no decimal in the accepted notation
  not_representable,  // a double that is not finite or whose magnitude reaches 2^96
};

// Short English text of an error ("decimal overflow", ...), for logs and exception messages.
std::string_view decimal_error_text(DecimalError error) noexcept;

// Thrown by the arithmetic operators when the result does not fit (overflow or division by
// zero). Never thrown by the checked_* functions, the parsers or the conversions.
class DecimalOverflow : public std::overflow_error {
 public:
  explicit DecimalOverflow(DecimalError error);
  DecimalError error() const noexcept { return error_; }

 private:
  DecimalError error_;
};

enum class RoundingMode {
  HalfEven,          // ties to the even neighbour (taxes, totals, receipts, ×100 preset units)
  HalfAwayFromZero,  // ties away from zero: 5..9 raise the magnitude (integration numbers)
  Floor,             // toward negative infinity (full-tank cap)
  Truncate,          // toward zero (raw dispenser unit divisions)
};

class Decimal {
 public:
  using Coefficient = DecimalCoefficient;
  static constexpr unsigned max_scale = 28;
  // 2^96: every coefficient is below this bound.
  static constexpr Coefficient coefficient_limit = Coefficient{1} << 96;

  // Zero with scale 0.
  constexpr Decimal() noexcept = default;

  // Whole numbers, exact, scale 0.
  constexpr Decimal(int v) noexcept : Decimal(static_cast<long long>(v)) {}
  constexpr Decimal(long v) noexcept : Decimal(static_cast<long long>(v)) {}
  constexpr Decimal(long long v) noexcept
      : coefficient_(v < 0 ? Coefficient(0) - Coefficient(v) : Coefficient(v)), negative_(v < 0) {}
  constexpr Decimal(unsigned v) noexcept : coefficient_(v) {}
  constexpr Decimal(unsigned long v) noexcept : coefficient_(v) {}
  constexpr Decimal(unsigned long long v) noexcept : coefficient_(v) {}
  Decimal(double) = delete;  // use from_json_double or decimal_from_f64 (decimal_convert.hpp)
  Decimal(float) = delete;

  // coefficient × 10^-scale with the given sign; none when coefficient >= 2^96 or scale > 28.
  static std::optional<Decimal> from_parts(Coefficient coefficient, unsigned scale, bool negative = false) noexcept;

  // Text, plain notation first, then scientific (mantissa, e or E, signed exponent).
  static std::expected<Decimal, DecimalError> parse(std::string_view text) noexcept;
  // Plain notation only: [+-] digits with at most one point (may stand first or last),
  // underscores after the first digit ignored, scale = digits after the point. Places
  // beyond what fits are rounded by the first dropped digit (5..9 away from zero) and the
  // characters after that digit are not examined. An integer part reaching 2^96 is refused.
  static std::expected<Decimal, DecimalError> parse_plain(std::string_view text) noexcept;
  // Scientific notation only: plain mantissa before the first e/E, then [+-]digits.
  // A negative exponent adds to the scale (above 28 refused); a positive one lowers the
  // scale first, then multiplies (an exponent above 28 or a result reaching 2^96 refused).
  static std::expected<Decimal, DecimalError> parse_scientific(std::string_view text) noexcept;
  // A JSON number that is no integer: its shortest round-trip text without exponent
  // (0.1 -> 0.1, 1.50 -> 1.5, 1e21 -> 1 and 21 zeros), read by parse_plain.
  static std::expected<Decimal, DecimalError> from_json_double(double value) noexcept;

  // Plain text: "-" when negative, integer digits (at least one), then "." and exactly
  // scale digits when scale > 0. No exponent, no "+", no grouping.
  std::string to_string() const;
  void append_to(std::string& out) const;

  // Nearest double (correctly rounded); zero gives +0.0.
  double to_f64() const noexcept;

  Coefficient coefficient() const noexcept { return coefficient_; }
  unsigned scale() const noexcept { return scale_; }
  // The sign flag; a zero may carry it (from "-0" or a negative-zero double).
  bool is_negative() const noexcept { return negative_; }
  bool is_zero() const noexcept { return coefficient_ == 0; }
  // -1, 0 or 1 (zero is 0 whatever its sign flag).
  int signum() const noexcept { return coefficient_ == 0 ? 0 : (negative_ ? -1 : 1); }

  Decimal abs() const noexcept;
  Decimal operator-() const noexcept;
  Decimal operator+() const noexcept { return *this; }

  // Rounded to at most `places` digits after the point. A value with no more places stays
  // as it is; otherwise the result has exactly `places` places. A result of zero is
  // positive.
  Decimal round(unsigned places, RoundingMode mode) const noexcept;
  // Same value with the trailing zeros of the fraction removed (12.500 -> 12.5).
  Decimal normalized() const noexcept;

  // value × 10^places rounded to a whole number by `mode`, when it fits the target type
  // (price units: to_scaled_u64(2, HalfEven); full-tank cap: to_scaled_u64(2, Floor)).
  std::optional<std::uint64_t> to_scaled_u64(unsigned places, RoundingMode mode) const noexcept;
  std::optional<std::int64_t> to_scaled_i64(unsigned places, RoundingMode mode) const noexcept;

  // Arithmetic. Result scales: add/sub the larger scale; mul the sum of the scales; div the
  // smallest scale >= max(0, s1 - s2) that holds the exact quotient, else as many places
  // (up to 28) as 96 bits allow. Where the exact result does not fit (scale above 28 or a
  // coefficient reaching 2^96) places are dropped with ties to even; when even scale 0 does
  // not fit, the result is DecimalError::overflow. Zero results are positive.
  std::expected<Decimal, DecimalError> checked_add(const Decimal& other) const noexcept;
  std::expected<Decimal, DecimalError> checked_sub(const Decimal& other) const noexcept;
  std::expected<Decimal, DecimalError> checked_mul(const Decimal& other) const noexcept;
  std::expected<Decimal, DecimalError> checked_div(const Decimal& other) const noexcept;

  // Numeric comparison: 10.0 == 10.00, -0 == 0.
  friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
  friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept;

  // Hash consistent with operator==.
  std::size_t hash() const noexcept;

 private:
  Coefficient coefficient_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

// Throwing arithmetic (DecimalOverflow on overflow or division by zero).
Decimal operator+(const Decimal& a, const Decimal& b);
Decimal operator-(const Decimal& a, const Decimal& b);
Decimal operator*(const Decimal& a, const Decimal& b);
Decimal operator/(const Decimal& a, const Decimal& b);
Decimal& operator+=(Decimal& a, const Decimal& b);
Decimal& operator-=(Decimal& a, const Decimal& b);
Decimal& operator*=(Decimal& a, const Decimal& b);
Decimal& operator/=(Decimal& a, const Decimal& b);

// Writes to_string(); used by test output and stream-based log formatting.
std::ostream& operator<<(std::ostream& os, const Decimal& d);

}  // namespace dorvant::types

template <>
struct std::hash<dorvant::types::Decimal> {
  std::size_t operator()(const dorvant::types::Decimal& d) const noexcept { return d.hash(); }
};
