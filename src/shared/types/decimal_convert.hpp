#pragma once
// Conversions between the exact decimal and doubles, as the stored data and the integration
// records need them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shared/types/decimal.hpp"

namespace dorvant::types {

// A double as an exact decimal keeping only the precision a double guarantees: the double's
// exact value is written out as a decimal; its last digit is dropped (a dropped 5..9 raising
// the digit before it, one place at a time) while more than 28 places remain, then while the
// coefficient is 2^52 or more and places remain; trailing zeros of the fraction are removed.
// 0.1 gives 0.1, 12.5 gives 12.5; zero keeps its sign. Not finite, or a magnitude of 2^96 or
// more: DecimalError::not_representable. This is how a REAL column reads as a decimal; the
// fuelling start maps the error to DBDataNotFound("Decimal").
std::expected<Decimal, DecimalError> decimal_from_f64(double value) noexcept;

// The decimal rounded to `places` places (ties away from zero, on the exact value), then the
// nearest double; zero is +0.0. 10.005 -> 10.01, -0.004 (2 places) -> 0.0.
double decimal_to_f64(const Decimal& value, std::uint32_t places) noexcept;
// decimal_to_f64 with 2 places (amounts).
double money_to_f64(const Decimal& value) noexcept;
// decimal_to_f64 with 3 places (quantities and volumes).
double quantity_to_f64(const Decimal& value) noexcept;

// The text without the characters of the Unicode White_Space property at both ends.
std::string_view trim_white_space(std::string_view text);

// A stored price text as a number: Unicode White_Space trimmed at both ends, plain decimal
// notation, rounded to 2 places ties away from zero, nearest double. None when the text is
// empty or does not parse.
std::optional<double> money_text_to_f64(std::string_view text);

// A double in fixed-point notation with exactly `places` digits after the point: the decimal
// nearest to the double's exact value, ties to the even digit (0.125 -> "0.12"), a leading "-"
// for every negative value, negative zero included ("-0.00"). Not finite: "nan", "inf", "-inf".
std::string fixed_text_half_even(double value, unsigned places);

}  // namespace dorvant::types
