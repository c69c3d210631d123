#pragma once
// Internal helpers of the decimal type: powers of ten, a 256-bit unsigned integer for exact
// intermediate results, and rounding of a dropped tail. Not part of the public interface.

#include <array>
#include <cstdint>
#include <expected>

#include "shared/types/decimal.hpp"

namespace dorvant::types::decimal_detail {

using u128 = DecimalCoefficient;

// 10^0 .. 10^38 (10^38 < 2^128).
constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
inline constexpr std::array<u128, 39> pow10 = make_pow10();

// Unsigned 256-bit integer, four 64-bit limbs, least significant first.
struct U256 {
  std::array<std::uint64_t, 4> limb{};

  static U256 from(u128 v) noexcept {
    U256 r;
    r.limb[0] = static_cast<std::uint64_t>(v);
    r.limb[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
  }
  bool fits_u128() const noexcept { return limb[2] == 0 && limb[3] == 0; }
  u128 low128() const noexcept { return (u128(limb[1]) << 64) | limb[0]; }
  bool is_zero() const noexcept { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
  unsigned bit_length() const noexcept {
    for (int i = 3; i >= 0; --i)
      if (limb[static_cast<std::size_t>(i)] != 0)
        return static_cast<unsigned>(i) * 64 + 64 -
               static_cast<unsigned>(__builtin_clzll(limb[static_cast<std::size_t>(i)]));
    return 0;
  }
};

inline U256 mul(u128 a, u128 b) noexcept {
  const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
  const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
  U256 r;
  r.limb[0] = static_cast<std::uint64_t>(p00);
  u128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  r.limb[1] = static_cast<std::uint64_t>(mid);
  u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + p11;
  r.limb[2] = static_cast<std::uint64_t>(high);
  r.limb[3] = static_cast<std::uint64_t>(high >> 64);
  return r;
}

inline U256 add(const U256& a, const U256& b) noexcept {
  U256 r;
  u128 carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 s = u128(a.limb[i]) + b.limb[i] + carry;
    r.limb[i] = static_cast<std::uint64_t>(s);
    carry = s >> 64;
  }
  return r;
}

// a - b, requires a >= b.
inline U256 sub(const U256& a, const U256& b) noexcept {
  U256 r;
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint64_t x = a.limb[i], y = b.limb[i];
    const std::uint64_t d = x - y - borrow;
    borrow = (x < y || (x == y && borrow)) ? 1 : 0;
    r.limb[i] = d;
  }
  return r;
}

inline int compare(const U256& a, const U256& b) noexcept {
  for (int i = 3; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    if (a.limb[k] != b.limb[k]) return a.limb[k] < b.limb[k] ? -1 : 1;
  }
  return 0;
}

// a /= d, returns the remainder.
inline std::uint64_t divmod(U256& a, std::uint64_t d) noexcept {
  u128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    const u128 cur = (rem << 64) | a.limb[k];
    a.limb[k] = static_cast<std::uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<std::uint64_t>(rem);
}

// a /= d for a divisor below 2^96, returns the remainder (base 2^32 long division: the running
// remainder stays below d, so remainder × 2^32 + digit fits 128 bits).
inline u128 divmod_wide(U256& a, u128 d) noexcept {
  u128 rem = 0;
  for (int i = 3; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    std::uint64_t out = 0;
    for (int half = 1; half >= 0; --half) {
      const std::uint64_t digit = (a.limb[k] >> (32 * half)) & 0xffffffffULL;
      const u128 cur = (rem << 32) | digit;
      const u128 q = cur / d;
      rem = cur - q * d;
      out |= static_cast<std::uint64_t>(q) << (32 * half);
    }
    a.limb[k] = out;
  }
  return rem;
}

// Whether to raise the kept magnitude by one, given the first dropped digit, whether any
// later dropped digit is non-zero, the parity of the kept magnitude and the sign.
inline bool round_up(RoundingMode mode, unsigned first_dropped, bool rest_nonzero, bool kept_odd,
                     bool negative) noexcept {
  switch (mode) {
    case RoundingMode::HalfEven:
      return first_dropped > 5 || (first_dropped == 5 && (rest_nonzero || kept_odd));
    case RoundingMode::HalfAwayFromZero:
      return first_dropped >= 5;
    case RoundingMode::Floor:
      return negative && (first_dropped != 0 || rest_nonzero);
    case RoundingMode::Truncate:
      return false;
  }
  return false;
}

// Drops the last `digits` decimal digits of `value` (rounded once by `mode`).
inline U256 drop_digits(U256 value, unsigned digits, RoundingMode mode, bool negative) noexcept {
  if (digits == 0) return value;
  bool rest_nonzero = false;
  unsigned remaining = digits - 1;
  while (remaining > 0) {
    const unsigned step = remaining > 19 ? 19 : remaining;
    if (divmod(value, static_cast<std::uint64_t>(pow10[step])) != 0) rest_nonzero = true;
    remaining -= step;
  }
  const auto first = static_cast<unsigned>(divmod(value, 10));
  if (round_up(mode, first, rest_nonzero, (value.limb[0] & 1) != 0, negative)) value = add(value, U256::from(1));
  return value;
}

}  // namespace dorvant::types::decimal_detail

namespace dorvant::types::decimal_detail {

// The exact value coefficient × 10^-scale made to fit: digits are dropped with ties to even
// while the scale is above 28 or the coefficient reaches 2^96; overflow when scale 0 does not
// fit. A zero result is positive.
std::expected<Decimal, DecimalError> fit(const U256& coefficient, unsigned scale, bool negative) noexcept;

}  // namespace dorvant::types::decimal_detail
