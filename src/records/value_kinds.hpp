#pragma once
// Field kinds of the domain records beside the shared ones (Decimal, UtcTime, CalendarDate):
//
//   ContractDate   an RFC 3339 date-time, or failing that a bare "%Y-%m-%d" date at 00:00 UTC
//   DateRange      a two-element array of date-times (the paged-table filters)
//   SecretText     a password or key: a text whose record declares it secret (masked in the
//                  diagnostic form) and written as null, with the field options of the record

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/types/decimal.hpp"
#include "shared/types/json_decimal.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_time.hpp"
#include "shared/types/time.hpp"

namespace dorvant::records {

using types::CalendarDate;
using types::Decimal;
using types::UtcTime;

// A date-time read by the contract date rule (see the header comment).
struct ContractDate {
  UtcTime value;
  friend bool operator==(const ContractDate&, const ContractDate&) = default;
};

// A pair of instants, start first; the two are not compared with each other.
struct DateRange {
  UtcTime from;
  UtcTime to;
  friend bool operator==(const DateRange&, const DateRange&) = default;
};

// A text that never leaves the core. Its kind is the text kind; each record masks it and writes
// it as null with DORVANT_FIELD(password).secret(...).written_as_null().
struct SecretText : std::string {
  using std::string::string;
  SecretText() = default;
  SecretText(std::string s) : std::string(std::move(s)) {}
  const std::string& text() const { return *this; }
};

// Expectations named by the kinds above.
inline constexpr std::string_view kDateTimeExpected = "an RFC 3339 formatted date and time string";
inline constexpr std::string_view kDateRangeExpected = "a tuple of size 2";
inline constexpr std::string_view kContractDateError = "Unable to parse date";

}  // namespace dorvant::records

namespace dorvant::types {

template <>
struct FieldKind<records::ContractDate> {
  static JsonStatus read(JsonReader& r, records::ContractDate& out, FieldOpts);
  static void write(JsonWriter& w, const records::ContractDate& v, FieldOpts o) {
    FieldKind<UtcTime>::write(w, v.value, o);
  }
  static Json to_value(const records::ContractDate& v, FieldOpts o) { return FieldKind<UtcTime>::to_value(v.value, o); }
  static void debug(std::string& out, const records::ContractDate& v, FieldOpts) {
    FieldKind<UtcTime>::debug(out, v.value, {});
  }
};

template <>
struct FieldKind<records::DateRange> {
  static JsonStatus read(JsonReader& r, records::DateRange& out, FieldOpts);
  static void write(JsonWriter& w, const records::DateRange& v, FieldOpts);
  static Json to_value(const records::DateRange& v, FieldOpts);
  static void debug(std::string& out, const records::DateRange& v, FieldOpts);
};

template <>
struct FieldKind<records::SecretText> : FieldKind<std::string> {};

}  // namespace dorvant::types
