/*
 * Reads contract dates and date ranges from JSON and writes ranges back as two-element arrays.
 * Both readers look at the next token before they consume anything, so a wrong kind is reported
 * together with what was expected; the instants of a range are left to the UtcTime kind.
 */
#include "domain/entities/value_kinds.hpp"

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

JsonStatus FieldKind<entities::ContractDate>::read(JsonReader& r, entities::ContractDate& out, FieldOpts) {
  auto text = read_text(r, "a string");
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto t = parse_rfc3339(*text)) {
    out.value = *t;
    return {};
  }
  // A date without a time lands here: "2024-05-01" becomes 2024-05-01 00:00:00 UTC. Text that fits
  // neither form ends in the fixed error below.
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
  // The elements go straight into out, so a bad second date leaves from already changed.
  UtcTime* slots[2] = {&out.from, &out.to};
  for (std::size_t i = 0; i < 2; ++i) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    // The index is also the number of elements read so far: [] reports length 0, a single date
    // reports 1.
    if (!*more) return std::unexpected(invalid_length(i, entities::kDateRangeExpected));
    DORVANT_JSON_TRY(FieldKind<UtcTime>::read(r, *slots[i], {}));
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
  FieldKind<UtcTime>::debug(out, v.from, {});
  out += ", ";
  FieldKind<UtcTime>::debug(out, v.to, {});
  out += ')';
}

}  // namespace dorvant::types
