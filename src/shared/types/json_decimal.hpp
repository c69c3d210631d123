#pragma once
// The decimal field kind ("a Decimal type representing a fixed-point number"):
//  - reads a JSON integer exactly (scale 0), any other number through its shortest plain text,
//    a string as plain then scientific text ("12.50" keeps scale 2, "1e3" is 1000);
//  - writes the plain text as a JSON string, or with FieldOpts::number_form the nearest double
//    as a JSON number (12.50 -> 12.5, 1500 -> 1500.0);
//  - prints its plain text with its own scale in the diagnostic form.

#include "shared/types/decimal.hpp"
#include "shared/types/json_kinds.hpp"

namespace dorvant::types {

inline constexpr std::string_view kDecimalExpectation = "a Decimal type representing a fixed-point number";

template <>
struct FieldKind<Decimal> {
  static JsonStatus read(JsonReader& r, Decimal& out, FieldOpts);
  static void write(JsonWriter& w, const Decimal& v, FieldOpts opts);
  static Json to_value(const Decimal& v, FieldOpts opts);
  static void debug(std::string& out, const Decimal& v, FieldOpts) { v.append_to(out); }
};

}  // namespace dorvant::types
