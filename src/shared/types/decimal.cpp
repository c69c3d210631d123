/*
 * Implements decimal arithmetic, rounding, comparison and text output on a coefficient, a scale
 * and a sign. Addition and multiplication form the exact result first, in 128 bits where the
 * operands allow it and in 256 bits otherwise, and fit() then drops fraction digits if the result
 * is too large or too finely scaled. Division instead produces digits one by one until it is exact
 * or full. The checked functions report errors as values, and the operators turn those into
 * exceptions through or_throw.
 */
#include "shared/types/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "shared/types/decimal_wide.hpp"

namespace dorvant::types {

using decimal_detail::pow10;
using decimal_detail::U256;
using u128 = DecimalCoefficient;

namespace {

constexpr u128 limit = Decimal::coefficient_limit;

bool fits(u128 c) noexcept { return c < limit; }

// Writes the decimal digits of `c` backwards ending at `end`; returns the first digit.
char* write_digits_backwards(u128 c, char* end) noexcept {
  // The largest power of ten that fits 64 bits, so the slow 128-bit division runs once per 19
  // digits. Each chunk writes all its 19 digits, zeros included, because c is above 10^19 here and
  // higher digits must follow.
  constexpr auto chunk = static_cast<std::uint64_t>(10'000'000'000'000'000'000ULL);  // 10^19
  while (c > ~std::uint64_t{0}) {
    auto part = static_cast<std::uint64_t>(c % chunk);
    c /= chunk;
    for (int i = 0; i < 19; ++i) {
      *--end = static_cast<char>('0' + part % 10);
      part /= 10;
    }
  }
  auto small = static_cast<std::uint64_t>(c);
  // Runs at least once, so a zero still yields the digit 0.
  do {
    *--end = static_cast<char>('0' + small % 10);
    small /= 10;
  } while (small != 0);
  return end;
}

// Compares magnitudes a.coefficient × 10^-a.scale and b.coefficient × 10^-b.scale.
int compare_magnitude(u128 ca, unsigned sa, u128 cb, unsigned sb) noexcept {
  // With different scales the coarser coefficient is raised to the finer scale. For 12.5 against
  // 12.50, 125 × 10 meets 1250 and the result is 0.
  if (sa == sb) return ca == cb ? 0 : (ca < cb ? -1 : 1);
  const bool a_finer = sa > sb;
  u128 coarse = a_finer ? cb : ca;
  const u128 fine = a_finer ? ca : cb;
  const unsigned diff = a_finer ? sa - sb : sb - sa;
  int result;
  u128 scaled;
  if (!__builtin_mul_overflow(coarse, pow10[diff], &scaled)) {
    result = scaled == fine ? 0 : (scaled < fine ? -1 : 1);
  } else {
    // The raised coefficient can need up to 190 bits (96 bits times 10^28), so the overflow case
    // compares in 256 bits.
    result = decimal_detail::compare(decimal_detail::mul(coarse, pow10[diff]), U256::from(fine));
  }
  // result compares coarse with fine; it is turned round when a was the finer side.
  return a_finer ? -result : result;
}

// |a| ± |b| with the sign rules of addition; b_negative is the effective sign of b.
std::expected<Decimal, DecimalError> add_signed(const Decimal& a, const Decimal& b, bool b_negative) noexcept {
  // The wide path: both coefficients are brought to the larger scale in 256 bits, where they
  // cannot overflow.
  const unsigned scale = std::max(a.scale(), b.scale());
  const u128 ca = a.coefficient();
  const u128 cb = b.coefficient();
  const bool a_negative = a.is_negative();
  U256 xa, xb;
  if (a.scale() == b.scale()) {
    xa = U256::from(ca);
    xb = U256::from(cb);
  } else if (a.scale() < b.scale()) {
    xa = decimal_detail::mul(ca, pow10[scale - a.scale()]);
    xb = U256::from(cb);
  } else {
    xa = U256::from(ca);
    xb = decimal_detail::mul(cb, pow10[scale - b.scale()]);
  }
  if (a_negative == b_negative) return decimal_detail::fit(decimal_detail::add(xa, xb), scale, a_negative);
  // With opposite signs the smaller magnitude is taken from the larger, whose sign wins. Equal
  // magnitudes give zero, and fit() clears its sign.
  const int cmp = decimal_detail::compare(xa, xb);
  if (cmp >= 0) return decimal_detail::fit(decimal_detail::sub(xa, xb), scale, a_negative);
  return decimal_detail::fit(decimal_detail::sub(xb, xa), scale, b_negative);
}

// |a| and |b| brought to the same scale fit 127 bits: the sum or difference fits 128.
std::expected<Decimal, DecimalError> add_aligned(u128 xa, bool a_negative, u128 xb, bool b_negative,
                                                 unsigned scale) noexcept {
  u128 magnitude;
  bool negative;
  if (a_negative == b_negative) {
    magnitude = xa + xb;
    negative = a_negative;
  } else if (xa >= xb) {
    magnitude = xa - xb;
    negative = a_negative;
  } else {
    magnitude = xb - xa;
    negative = b_negative;
  }
  // The dereference holds because fits() has checked the coefficient and scale is the larger of
  // two valid scales.
  if (fits(magnitude)) return *Decimal::from_parts(magnitude, scale, negative && magnitude != 0);
  return decimal_detail::fit(U256::from(magnitude), scale, negative);
}

// add_signed through 128-bit arithmetic whenever the aligned operands allow it.
std::expected<Decimal, DecimalError> add_fast(const Decimal& a, const Decimal& b, bool b_negative) noexcept {
  // Two magnitudes below 2^127 add up to less than 2^128, so add_aligned cannot wrap.
  constexpr u128 half_range = u128{1} << 127;
  u128 xa = a.coefficient();
  u128 xb = b.coefficient();
  const unsigned scale = std::max(a.scale(), b.scale());
  // An overflowing multiplication still writes its low bits into xa. That does no harm, since
  // add_signed reads the coefficients from a and b again.
  if (a.scale() < scale && (__builtin_mul_overflow(xa, pow10[scale - a.scale()], &xa) || xa >= half_range))
    return add_signed(a, b, b_negative);
  if (b.scale() < scale && (__builtin_mul_overflow(xb, pow10[scale - b.scale()], &xb) || xb >= half_range))
    return add_signed(a, b, b_negative);
  return add_aligned(xa, a.is_negative(), xb, b_negative, scale);
}

Decimal or_throw(std::expected<Decimal, DecimalError> r) {
  if (!r) throw DecimalOverflow(r.error());
  return *r;
}

}  // namespace

namespace decimal_detail {

std::expected<Decimal, DecimalError> fit(const U256& coefficient, unsigned scale, bool negative) noexcept {
  if (coefficient.fits_u128() && fits(coefficient.low128()) && scale <= Decimal::max_scale)
    return *Decimal::from_parts(coefficient.low128(), scale, negative && !coefficient.is_zero());
  // Digits beyond scale 28 have to go in any case, so the search starts there at the least.
  unsigned drop = scale > Decimal::max_scale ? scale - Decimal::max_scale : 0;
  const unsigned bits = coefficient.bit_length();
  // 1233/4096 is just below log10(2), which turns surplus bits into digits. For 190 bits, 93 ×
  // 1233 >> 12 gives 27, so the loop starts at 27 dropped digits instead of 0.
  if (bits > 97) drop = std::max(drop, ((bits - 97) * 1233) >> 12);  // a lower bound of the digits to drop
  for (; drop <= scale; ++drop) {
    // Each try rounds the full coefficient again; rounding an already rounded value could turn a
    // near-tie into a tie. A further try is also needed when rounding up lands exactly on 2^96.
    const U256 kept = drop_digits(coefficient, drop, RoundingMode::HalfEven, negative);
    if (kept.fits_u128() && fits(kept.low128()))
      return *Decimal::from_parts(kept.low128(), scale - drop, negative && !kept.is_zero());
  }
  // Reached when even scale 0 leaves too large a whole part; digits before the point are never
  // dropped.
  return std::unexpected(DecimalError::overflow);
}

}  // namespace decimal_detail

std::string_view decimal_error_text(DecimalError error) noexcept {
  switch (error) {
    case DecimalError::overflow:
      return "decimal overflow";
    case DecimalError::division_by_zero:
      return "decimal division by zero";
    case DecimalError::invalid_text:
      return "invalid decimal text";
    case DecimalError::not_representable:
      return "number has no decimal form";
  }
  return "decimal error";
}

DecimalOverflow::DecimalOverflow(DecimalError error)
    : std::overflow_error(std::string(decimal_error_text(error))), error_(error) {}

std::optional<Decimal> Decimal::from_parts(Coefficient coefficient, unsigned scale, bool negative) noexcept {
  // Checks range only and keeps the sign flag of a zero, so callers that want a positive zero must
  // clear the flag themselves.
  if (coefficient >= coefficient_limit || scale > max_scale) return std::nullopt;
  Decimal d;
  d.coefficient_ = coefficient;
  d.scale_ = static_cast<std::uint8_t>(scale);
  d.negative_ = negative;
  return d;
}

void Decimal::append_to(std::string& out) const {
  // A coefficient has at most 29 digits and the padding below stops at scale + 1, also at most 29,
  // so the buffer is large enough.
  char buf[48];
  const char* const end = buf + sizeof buf;
  // The digits are then padded with zeros to scale + 1 places, so that one stands before the
  // point: coefficient 5 with scale 3 becomes 0005 and prints as 0.005.
  char* first = write_digits_backwards(coefficient_, buf + sizeof buf);
  while (end - first < static_cast<std::ptrdiff_t>(scale_) + 1) *--first = '0';
  if (negative_) out.push_back('-');
  const auto digits = static_cast<std::size_t>(end - first);
  out.append(first, digits - scale_);
  if (scale_ > 0) {
    out.push_back('.');
    out.append(end - scale_, scale_);
  }
}

std::string Decimal::to_string() const {
  std::string out;
  out.reserve(32);
  append_to(out);
  return out;
}

double Decimal::to_f64() const noexcept {
  if (coefficient_ == 0) return 0.0;
  double magnitude;
  if (coefficient_ < (u128{1} << 53) && scale_ <= 22) {
    // Both operands are exact doubles, so the one division is correctly rounded.
    static constexpr double exact_pow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    magnitude = static_cast<double>(static_cast<std::uint64_t>(coefficient_)) / exact_pow10[scale_];
  } else {
    // Dividing here could round more than once, so the plain text is parsed to the nearest double
    // instead. The sign is left out and applied at the end.
    std::string text;
    text.reserve(32);
    abs().append_to(text);
    magnitude = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude);
  }
  return negative_ ? -magnitude : magnitude;
}

Decimal Decimal::abs() const noexcept {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

Decimal Decimal::operator-() const noexcept {
  Decimal d = *this;
  d.negative_ = !negative_;
  return d;
}

Decimal Decimal::round(unsigned places, RoundingMode mode) const noexcept {
  // Past this check drop is at least 1, which keeps the index drop - 1 valid.
  if (scale_ <= places) return *this;
  const unsigned drop = scale_ - places;
  const u128 unit = pow10[drop];
  u128 kept = coefficient_ / unit;
  const u128 rest = coefficient_ - kept * unit;
  // The rounding rule needs the first dropped digit and whether anything nonzero follows it.
  // Rounding 2.345 to 2 places by HalfEven leaves kept 234 and first 5 with nothing after it, a
  // tie; 234 is even, so the result is 2.34, while 2.355 becomes 2.36.
  const unsigned first = static_cast<unsigned>(rest / pow10[drop - 1]);
  const bool rest_nonzero = rest != static_cast<u128>(first) * pow10[drop - 1];
  if (decimal_detail::round_up(mode, first, rest_nonzero, (kept & 1) != 0, negative_)) ++kept;
  return *from_parts(kept, places, negative_ && kept != 0);
}

Decimal Decimal::normalized() const noexcept {
  Decimal d = *this;
  // A zero loses its whole scale here, so zeros of any scale end up alike except for the sign
  // flag.
  while (d.scale_ > 0 && d.coefficient_ % 10 == 0) {
    d.coefficient_ /= 10;
    --d.scale_;
  }
  return d;
}

namespace {

// |value| × 10^places rounded by mode; none when it does not fit 128 bits.
std::optional<u128> scaled_magnitude(const Decimal& value, unsigned places, RoundingMode mode) noexcept {
  if (value.scale() >= places) return value.round(places, mode).coefficient();
  const unsigned grow = places - value.scale();
  // Zero is answered before the size check, so it converts for any number of places.
  if (value.is_zero()) return u128{0};
  u128 out;
  // The table bound is tested first, since pow10 must not be indexed beyond its end.
  if (grow >= pow10.size() || __builtin_mul_overflow(value.coefficient(), pow10[grow], &out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::uint64_t> Decimal::to_scaled_u64(unsigned places, RoundingMode mode) const noexcept {
  const auto m = scaled_magnitude(*this, places, mode);
  if (!m) return std::nullopt;
  // Comes before the sign test, so a negative value that rounds to zero is accepted: -0.004 at 2
  // places with HalfEven gives 0.
  if (*m == 0) return std::uint64_t{0};
  if (negative_ || *m > ~std::uint64_t{0}) return std::nullopt;
  return static_cast<std::uint64_t>(*m);
}

std::optional<std::int64_t> Decimal::to_scaled_i64(unsigned places, RoundingMode mode) const noexcept {
  const auto m = scaled_magnitude(*this, places, mode);
  if (!m) return std::nullopt;
  constexpr u128 max_positive = static_cast<u128>(INT64_MAX);
  if (!negative_ || *m == 0) {
    if (*m > max_positive) return std::nullopt;
    return static_cast<std::int64_t>(*m);
  }
  // The negative side reaches one further than the positive, to 2^63.
  if (*m > max_positive + 1) return std::nullopt;
  // Negates in unsigned arithmetic and then narrows, so 2^63 becomes INT64_MIN without a signed
  // overflow.
  return static_cast<std::int64_t>(u128{0} - *m);
}

std::expected<Decimal, DecimalError> Decimal::checked_add(const Decimal& other) const noexcept {
  return add_fast(*this, other, other.negative_);
}

std::expected<Decimal, DecimalError> Decimal::checked_sub(const Decimal& other) const noexcept {
  // Subtraction is addition with the sign of the second operand flipped.
  return add_fast(*this, other, !other.negative_);
}

std::expected<Decimal, DecimalError> Decimal::checked_mul(const Decimal& other) const noexcept {
  const bool negative = negative_ != other.negative_;
  const unsigned scale = scale_ + other.scale_;
  constexpr u128 u64_max = ~std::uint64_t{0};
  // Two factors of at most 64 bits have a product within 128 bits, so the wide multiplication can
  // be left out. For 1.50 × 0.20, 150 × 20 gives 3000 at scale 4, which is 0.3000.
  if (coefficient_ <= u64_max && other.coefficient_ <= u64_max) {
    const u128 product = coefficient_ * other.coefficient_;
    if (fits(product) && scale <= max_scale) return *from_parts(product, scale, negative && product != 0);
    return decimal_detail::fit(U256::from(product), scale, negative);
  }
  return decimal_detail::fit(decimal_detail::mul(coefficient_, other.coefficient_), scale, negative);
}

std::expected<Decimal, DecimalError> Decimal::checked_div(const Decimal& other) const noexcept {
  if (other.coefficient_ == 0) return std::unexpected(DecimalError::division_by_zero);
  const bool negative = negative_ != other.negative_;
  // The smallest scale the quotient may have, and the power of ten that brings the
  // dividend to it.
  unsigned scale = scale_ > other.scale_ ? scale_ - other.scale_ : 0;
  // Nonzero only when the divisor has the larger scale. For 1 / 0.8 the lift is 1: 10 / 8 gives 1
  // rest 2, and the loop below adds the digits 2 and 5 to reach 1.25 at scale 2.
  const unsigned lift = scale + other.scale_ - scale_;
  if (coefficient_ == 0) return *from_parts(0, scale, false);
  U256 quotient = decimal_detail::mul(coefficient_, pow10[lift]);
  const u128 divisor = other.coefficient_;
  u128 rest = decimal_detail::divmod_wide(quotient, divisor);
  if (!quotient.fits_u128() || !fits(quotient.low128())) {
    if (scale == 0) return std::unexpected(DecimalError::overflow);
    return decimal_detail::fit(quotient, scale, negative);
  }
  u128 q = quotient.low128();
  // Add digits until the quotient is exact, the scale is 28, or 96 bits are full.
  while (rest != 0) {
    // rest is below the divisor, hence below 2^96, so ten times it stays within 128 bits; the same
    // holds for q * 10 + digit.
    const u128 rest10 = rest * 10;
    const auto digit = static_cast<unsigned>(rest10 / divisor);
    const u128 next_rest = rest10 - static_cast<u128>(digit) * divisor;
    const u128 next_q = q * 10 + digit;
    // The digit that no longer has room decides the rounding. For 2 / 3 the quotient stops at 28
    // sixes and the next 6 raises the last one to 7.
    if (scale == max_scale || !fits(next_q)) {
      if (decimal_detail::round_up(RoundingMode::HalfEven, digit, next_rest != 0, (q & 1) != 0, negative)) ++q;
      // Goes through fit() because the increment may have brought q to 2^96.
      return decimal_detail::fit(U256::from(q), scale, negative);
    }
    q = next_q;
    rest = next_rest;
    ++scale;
  }
  return *from_parts(q, scale, negative && q != 0);
}

bool operator==(const Decimal& a, const Decimal& b) noexcept {
  // Zeros are equal whatever their scale or sign flag, so this must come before the sign test.
  if (a.coefficient_ == 0 || b.coefficient_ == 0) return a.coefficient_ == b.coefficient_;
  if (a.negative_ != b.negative_) return false;
  return compare_magnitude(a.coefficient_, a.scale_, b.coefficient_, b.scale_) == 0;
}

// The ordering is weak because equivalent values such as 10.0 and 10.00 can still differ in scale
// and text.
std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
  const int sa = a.signum();
  const int sb = b.signum();
  if (sa != sb) return sa < sb ? std::weak_ordering::less : std::weak_ordering::greater;
  if (sa == 0) return std::weak_ordering::equivalent;
  int cmp = compare_magnitude(a.coefficient_, a.scale_, b.coefficient_, b.scale_);
  // Among negative values the larger magnitude is the smaller number: -2 sorts before -1.
  if (sa < 0) cmp = -cmp;
  return cmp < 0 ? std::weak_ordering::less : (cmp > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::size_t Decimal::hash() const noexcept {
  // Equal values must hash alike, so the scale is reduced first: 10.0 and 10.00 both become 10 at
  // scale 0. The sign bit mixed in below leaves out a zero's flag for the same reason.
  const Decimal n = normalized();
  const auto lo = static_cast<std::uint64_t>(n.coefficient_);
  const auto hi = static_cast<std::uint64_t>(n.coefficient_ >> 64);
  std::uint64_t h = lo * 0x9E3779B97F4A7C15ULL;
  h ^= (hi + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2));
  h ^= (static_cast<std::uint64_t>(n.scale_) << 1 | (n.negative_ && n.coefficient_ != 0 ? 1u : 0u)) *
       0xC2B2AE3D27D4EB4FULL;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

Decimal operator+(const Decimal& a, const Decimal& b) { return or_throw(a.checked_add(b)); }
Decimal operator-(const Decimal& a, const Decimal& b) { return or_throw(a.checked_sub(b)); }
Decimal operator*(const Decimal& a, const Decimal& b) { return or_throw(a.checked_mul(b)); }
Decimal operator/(const Decimal& a, const Decimal& b) { return or_throw(a.checked_div(b)); }
// The sum is complete before the assignment, so a throw leaves a unchanged; the other compound
// operators work the same way.
Decimal& operator+=(Decimal& a, const Decimal& b) { return a = a + b; }
Decimal& operator-=(Decimal& a, const Decimal& b) { return a = a - b; }
Decimal& operator*=(Decimal& a, const Decimal& b) { return a = a * b; }
Decimal& operator/=(Decimal& a, const Decimal& b) { return a = a / b; }

std::ostream& operator<<(std::ostream& os, const Decimal& d) { return os << d.to_string(); }

}  // namespace dorvant::types
