// Feeds arbitrary bytes to the decimal parser; whatever parses must print and parse back to
// the same value and text, and the arithmetic on it must never wrap or crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/types/decimal.hpp"
#include "shared/types/decimal_convert.hpp"

using dorvant::types::Decimal;
using dorvant::types::RoundingMode;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Decimal::parse(text);
  (void)dorvant::types::money_text_to_f64(text);
  if (!parsed) return 0;
  const Decimal d = *parsed;
  check(d.scale() <= Decimal::max_scale && d.coefficient() < Decimal::coefficient_limit);

  const std::string printed = d.to_string();
  const auto again = Decimal::parse_plain(printed);
  check(again.has_value());
  check(*again == d);
  check(again->to_string() == printed);
  check(again->hash() == d.hash());

  // Arithmetic with itself and a few neighbours: either a value in range or an error.
  for (const Decimal& other : {d, Decimal(3), -d, *Decimal::from_parts(7, 28)}) {
    for (const auto& r : {d.checked_add(other), d.checked_sub(other), d.checked_mul(other), d.checked_div(other)}) {
      if (r) check(r->scale() <= Decimal::max_scale && r->coefficient() < Decimal::coefficient_limit);
    }
  }
  const auto sum = d.checked_add(d);
  if (sum) check(sum->checked_sub(d).value_or(Decimal(1)) == d || d.scale() > 0);

  for (unsigned places = 0; places <= 28; places += 7) {
    for (auto mode :
         {RoundingMode::HalfEven, RoundingMode::HalfAwayFromZero, RoundingMode::Floor, RoundingMode::Truncate}) {
      const Decimal r = d.round(places, mode);
      check(r.scale() <= (d.scale() > places ? places : d.scale()));
      (void)d.to_scaled_i64(places, mode);
    }
  }
  // Every decimal's nearest double has a decimal form again, except at the very top, where
  // the nearest double of 2^96 - 1 is 2^96 itself.
  const double f = d.to_f64();
  if (f > -0x1p96 && f < 0x1p96) check(dorvant::types::decimal_from_f64(f).has_value());
  return 0;
}
