#pragma once
// Date-time and calendar-date field kinds.
//  - UtcTime ("an RFC 3339 formatted date and time string"): read from a string by the lenient
//    RFC 3339 parser (its own error text on failure: "premature end of input", ...), written
//    "2025-03-01T05:00:00Z" with 3, 6 or 9 fraction digits only when needed; printed the same
//    way, without quotes, in the diagnostic form.
//  - CalendarDate ("a formatted date string"): "2025-3-1" reads as 2025-03-01; written and
//    printed "2025-03-01".

#include "shared/types/json_kinds.hpp"
#include "shared/types/time.hpp"

namespace dorvant::types {

template <>
struct FieldKind<UtcTime> {
  static JsonStatus read(JsonReader& r, UtcTime& out, FieldOpts);
  static void write(JsonWriter& w, const UtcTime& v, FieldOpts);
  static Json to_value(const UtcTime& v, FieldOpts);
  static void debug(std::string& out, const UtcTime& v, FieldOpts);
};

template <>
struct FieldKind<CalendarDate> {
  static JsonStatus read(JsonReader& r, CalendarDate& out, FieldOpts);
  static void write(JsonWriter& w, const CalendarDate& v, FieldOpts);
  static Json to_value(const CalendarDate& v, FieldOpts);
  static void debug(std::string& out, const CalendarDate& v, FieldOpts);
};

}  // namespace dorvant::types
