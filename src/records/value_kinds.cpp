#include "records/value_kinds.hpp"

#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

// Reads the next value as a string, or fails naming `expected`.
JsonResult<std::string_view> read_text(JsonReader& r, std::string_view expected) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::String) return std::unexpected(wrong_kind(r, *token, expected));
  return r.read_string();
}

}  // namespace

JsonStatus FieldKind<records::ContractDate>::read(JsonReader& r, records::ContractDate& out, FieldOpts) {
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
  return std::unexpected(JsonError{std::string(records::kContractDateError)});
}

JsonStatus FieldKind<records::DateRange>::read(JsonReader& r, records::DateRange& out, FieldOpts) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token != JsonToken::Array) return std::unexpected(wrong_kind(r, *token, records::kDateRangeExpected));
  DORVANT_JSON_TRY(r.begin_array());
  UtcTime* slots[2] = {&out.from, &out.to};
  for (std::size_t i = 0; i < 2; ++i) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(invalid_length(i, records::kDateRangeExpected));
    DORVANT_JSON_TRY(FieldKind<UtcTime>::read(r, *slots[i], {}));
  }
  return r.end_fixed_array(2);
}

void FieldKind<records::DateRange>::write(JsonWriter& w, const records::DateRange& v, FieldOpts o) {
  w.begin_array();
  w.element();
  FieldKind<UtcTime>::write(w, v.from, o);
  w.element();
  FieldKind<UtcTime>::write(w, v.to, o);
  w.end_array();
}

Json FieldKind<records::DateRange>::to_value(const records::DateRange& v, FieldOpts o) {
  return Json::array({FieldKind<UtcTime>::to_value(v.from, o), FieldKind<UtcTime>::to_value(v.to, o)});
}

void FieldKind<records::DateRange>::debug(std::string& out, const records::DateRange& v, FieldOpts) {
  out += '(';
  FieldKind<UtcTime>::debug(out, v.from, {});
  out += ", ";
  FieldKind<UtcTime>::debug(out, v.to, {});
  out += ')';
}

}  // namespace dorvant::types
