#include "domain/entities/value_kinds.hpp"

#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::entities {

std::optional<Decimal> decimal_from_json_number(const types::JsonNumber& n) {
  switch (n.kind) {
    case types::JsonNumber::Kind::UInt: return Decimal(static_cast<unsigned long long>(n.u));
    case types::JsonNumber::Kind::Int: return Decimal(static_cast<long long>(n.i));
    case types::JsonNumber::Kind::Double: {
      auto d = Decimal::from_json_double(n.d);
      if (!d) return std::nullopt;
      return *d;
    }
  }
  return std::nullopt;
}

void append_debug_time(std::string& out, const UtcTime& t) { out += types::rfc3339_utc(t); }

}  // namespace dorvant::entities

namespace dorvant::types {
namespace {

// Reads the next value as a string, or fails naming `expected`.
JsonResult<std::string_view> read_text(JsonReader& r, std::string_view expected) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::String) return std::unexpected(wrong_kind(r, *token, expected));
  return r.read_string();
}

JsonError parse_failure(TimeParseError e) { return JsonError{std::string(time_parse_error_text(e))}; }

JsonStatus read_date_time(JsonReader& r, UtcTime& out) {
  auto text = read_text(r, entities::kDateTimeExpected);
  if (!text) return std::unexpected(std::move(text.error()));
  auto t = parse_datetime_lenient(*text);
  if (!t) return std::unexpected(parse_failure(t.error()));
  out = *t;
  return {};
}

}  // namespace

JsonStatus FieldKind<Decimal>::read(JsonReader& r, Decimal& out, FieldOpts) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token == JsonToken::Number) {
    auto n = r.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    auto d = entities::decimal_from_json_number(*n);
    if (!d) return std::unexpected(invalid_value(describe_number(*n), entities::kDecimalExpected));
    out = *d;
    return {};
  }
  if (*token != JsonToken::String) return std::unexpected(wrong_kind(r, *token, entities::kDecimalExpected));
  auto text = r.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  auto d = Decimal::parse(*text);
  if (!d) return std::unexpected(invalid_value(describe_string(*text), entities::kDecimalExpected));
  out = *d;
  return {};
}

void FieldKind<Decimal>::write(JsonWriter& w, const Decimal& v, FieldOpts opts) {
  if (opts.number_form) {
    w.number(v.to_f64());
  } else {
    w.string(v.to_string());
  }
}

Json FieldKind<Decimal>::to_value(const Decimal& v, FieldOpts opts) {
  return opts.number_form ? Json(v.to_f64()) : Json(v.to_string());
}

JsonStatus FieldKind<UtcTime>::read(JsonReader& r, UtcTime& out, FieldOpts) { return read_date_time(r, out); }

void FieldKind<UtcTime>::write(JsonWriter& w, const UtcTime& v, FieldOpts) { w.string(format_json_time(v)); }

Json FieldKind<UtcTime>::to_value(const UtcTime& v, FieldOpts) { return Json(format_json_time(v)); }

JsonStatus FieldKind<CalendarDate>::read(JsonReader& r, CalendarDate& out, FieldOpts) {
  auto text = read_text(r, entities::kCalendarDateExpected);
  if (!text) return std::unexpected(std::move(text.error()));
  auto d = parse_calendar_date(*text);
  if (!d) return std::unexpected(parse_failure(d.error()));
  out = *d;
  return {};
}

void FieldKind<CalendarDate>::write(JsonWriter& w, const CalendarDate& v, FieldOpts) {
  w.string(format_calendar_date(v));
}

Json FieldKind<CalendarDate>::to_value(const CalendarDate& v, FieldOpts) { return Json(format_calendar_date(v)); }

void FieldKind<CalendarDate>::debug(std::string& out, const CalendarDate& v, FieldOpts) {
  out += format_calendar_date(v);
}

JsonStatus FieldKind<entities::ContractDate>::read(JsonReader& r, entities::ContractDate& out, FieldOpts) {
  auto text = read_text(r, "a string");
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto t = parse_rfc3339(*text)) {
    out.value = *t;
    return {};
  }
  if (auto d = parse_date_format(*text, "%Y-%m-%d")) {
    if (auto t = UtcTime::from_date_time(*d, 0, 0, 0)) {
      out.value = *t;
      return {};
    }
  }
  return std::unexpected(JsonError{std::string(entities::kContractDateError)});
}

JsonStatus FieldKind<entities::DateRange>::read(JsonReader& r, entities::DateRange& out, FieldOpts) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::Array) return std::unexpected(wrong_kind(r, *token, entities::kDateRangeExpected));
  DORVANT_JSON_TRY(r.begin_array());
  UtcTime* slots[2] = {&out.from, &out.to};
  for (std::size_t i = 0; i < 2; ++i) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(invalid_length(i, entities::kDateRangeExpected));
    DORVANT_JSON_TRY(read_date_time(r, *slots[i]));
  }
  return r.end_fixed_array(2);
}

void FieldKind<entities::DateRange>::write(JsonWriter& w, const entities::DateRange& v, FieldOpts o) {
  w.begin_array();
  w.element();
  FieldKind<UtcTime>::write(w, v.from, o);
  w.element();
  FieldKind<UtcTime>::write(w, v.to, o);
  w.end_array();
}

Json FieldKind<entities::DateRange>::to_value(const entities::DateRange& v, FieldOpts o) {
  return Json::array({FieldKind<UtcTime>::to_value(v.from, o), FieldKind<UtcTime>::to_value(v.to, o)});
}

void FieldKind<entities::DateRange>::debug(std::string& out, const entities::DateRange& v, FieldOpts) {
  out += '(';
  entities::append_debug_time(out, v.from);
  out += ", ";
  entities::append_debug_time(out, v.to);
  out += ')';
}

}  // namespace dorvant::types
