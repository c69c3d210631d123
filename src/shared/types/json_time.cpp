#include "shared/types/json_time.hpp"

#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

// Reads a string and hands it to `parse`; a parser failure is the parser's own text.
template <class T, class Parse>
JsonStatus read_text_form(JsonReader& r, T& out, std::string_view expected, Parse parse) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::String) return std::unexpected(wrong_kind(r, *token, expected));
  auto s = r.read_string();
  if (!s) return std::unexpected(std::move(s.error()));
  auto v = parse(*s);
  if (!v) return std::unexpected(JsonError{std::string(time_parse_error_text(v.error()))});
  out = *v;
  return {};
}

}  // namespace

JsonStatus FieldKind<UtcTime>::read(JsonReader& r, UtcTime& out, FieldOpts) {
  return read_text_form(r, out, "an RFC 3339 formatted date and time string", parse_datetime_lenient);
}

void FieldKind<UtcTime>::write(JsonWriter& w, const UtcTime& v, FieldOpts) { w.string(format_json_time(v)); }

Json FieldKind<UtcTime>::to_value(const UtcTime& v, FieldOpts) { return Json(format_json_time(v)); }

void FieldKind<UtcTime>::debug(std::string& out, const UtcTime& v, FieldOpts) { out += format_json_time(v); }

JsonStatus FieldKind<CalendarDate>::read(JsonReader& r, CalendarDate& out, FieldOpts) {
  return read_text_form(r, out, "a formatted date string", parse_calendar_date);
}

void FieldKind<CalendarDate>::write(JsonWriter& w, const CalendarDate& v, FieldOpts) {
  w.string(format_calendar_date(v));
}

Json FieldKind<CalendarDate>::to_value(const CalendarDate& v, FieldOpts) { return Json(format_calendar_date(v)); }

void FieldKind<CalendarDate>::debug(std::string& out, const CalendarDate& v, FieldOpts) {
  out += format_calendar_date(v);
}

}  // namespace dorvant::types
