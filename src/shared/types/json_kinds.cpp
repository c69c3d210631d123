/*
 * Holds the non-template parts of the field kinds: reading of text, flags, doubles and whole JSON
 * values, plus the integer code shared by all integer widths. The readers for a fixed kind check
 * the token before consuming it, so that a mismatch is reported with the expected kind's name.
 */
#include "shared/types/json_kinds.hpp"

#include <charconv>
#include <cmath>

namespace dorvant::types {

JsonStatus FieldKind<std::string>::read(JsonReader& r, std::string& out, FieldOpts) {
  DORVANT_JSON_TRY(expect_token(r, JsonToken::String, "a string"));
  auto s = r.read_string();
  if (!s) return std::unexpected(std::move(s.error()));
  out.assign(s->data(), s->size());
  return {};
}

JsonStatus FieldKind<bool>::read(JsonReader& r, bool& out, FieldOpts) {
  DORVANT_JSON_TRY(expect_token(r, JsonToken::Bool, "a boolean"));
  auto b = r.read_bool();
  if (!b) return std::unexpected(std::move(b.error()));
  out = *b;
  return {};
}

JsonStatus FieldKind<double>::read(JsonReader& r, double& out, FieldOpts) {
  DORVANT_JSON_TRY(expect_token(r, JsonToken::Number, "f64"));
  auto n = r.read_number();
  if (!n) return std::unexpected(std::move(n.error()));
  // Integers are accepted here too and converted, so 3 reads as 3.0.
  out = n->as_f64();
  return {};
}

Json FieldKind<double>::to_value(double v, FieldOpts) {
  // A value that is not finite has no JSON form: null.
  return std::isfinite(v) ? Json(v) : Json();
}

JsonStatus FieldKind<Json>::read(JsonReader& r, Json& out, FieldOpts) {
  auto v = r.capture();
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

namespace detail {

// Each sign is checked against one bound only: a UInt cannot lie below min, nor a negative Int
// above max. This also avoids comparing signed with unsigned. For u8, 300 fails against 255 and -1
// fails against 0.
JsonStatus read_integer(JsonReader& r, std::int64_t min, std::uint64_t max, std::string_view name, JsonNumber& out) {
  DORVANT_JSON_TRY(expect_token(r, JsonToken::Number, name));
  auto n = r.read_number();
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case JsonNumber::Kind::Double:
      // A double is a wrong type even when whole, so 1.0 is refused; an integer out of range is a
      // wrong value instead.
      return std::unexpected(invalid_type(describe_number(*n), name));
    case JsonNumber::Kind::UInt:
      if (n->u > max) return std::unexpected(invalid_value(describe_number(*n), name));
      break;
    case JsonNumber::Kind::Int:
      if (n->i < min) return std::unexpected(invalid_value(describe_number(*n), name));
      break;
  }
  out = *n;
  return {};
}

void append_integer(std::string& out, std::int64_t v) {
  // The longest 64-bit integers take 20 characters, sign included, and to_chars adds no
  // terminator.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void append_integer(std::string& out, std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace detail
}  // namespace dorvant::types
