/*
 * Reads and writes decimals as JSON. Reading peeks at the token to choose between text, integer
 * and double, and each route assigns the output only once its conversion has succeeded. Writing
 * and the value form both follow number_form, so they choose the same shape for a given field.
 */
#include "shared/types/json_decimal.hpp"

namespace dorvant::types {

JsonStatus FieldKind<Decimal>::read(JsonReader& r, Decimal& out, FieldOpts) {
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  if (*token == JsonToken::String) {
    auto s = r.read_string();
    if (!s) return std::unexpected(std::move(s.error()));
    auto d = Decimal::parse(*s);
    // A string that does not parse is reported as a bad value, whereas a token such as a boolean
    // is reported below as a wrong kind.
    if (!d) return std::unexpected(invalid_value(describe_string(*s), kDecimalExpectation));
    out = *d;
    return {};
  }
  if (*token != JsonToken::Number) return std::unexpected(wrong_kind(r, *token, kDecimalExpectation));
  auto n = r.read_number();
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case JsonNumber::Kind::UInt:
      // Integers go straight to Decimal without passing through double, which would round those
      // beyond 2^53.
      out = Decimal(static_cast<unsigned long long>(n->u));
      return {};
    case JsonNumber::Kind::Int:
      out = Decimal(static_cast<long long>(n->i));
      return {};
    case JsonNumber::Kind::Double:
      break;
  }
  auto d = Decimal::from_json_double(n->d);
  if (!d) return std::unexpected(invalid_value(describe_number(*n), kDecimalExpectation));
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
  if (opts.number_form) return Json(v.to_f64());
  return Json(v.to_string());
}

}  // namespace dorvant::types
