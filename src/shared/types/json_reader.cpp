/*
 * Builds the error texts that the readers share, so a mismatch reads the same whichever JsonReader
 * found it. The describe functions turn a found value into a phrase, and the JsonError builders
 * put that phrase or a key into a fixed sentence without a position. wrong_kind() joins both
 * halves: it peeks if needed, reads a scalar from the reader, describes it and returns the
 * invalid-type error.
 */
#include "shared/types/json_reader.hpp"

#include <charconv>

#include "shared/types/debug_text.hpp"
#include "shared/types/json_double.hpp"

namespace dorvant::types {
namespace {

// The 24 bytes hold the longest 64-bit decimal, 20 characters including a minus sign, so the
// conversion status needs no check. to_chars writes no terminator; res.ptr marks the end.
template <class I>
void append_int(std::string& out, I v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

std::string describe_number(const JsonNumber& n) {
  std::string s;
  switch (n.kind) {
    case JsonNumber::Kind::UInt:
      s = "integer `";
      append_int(s, n.u);
      break;
    case JsonNumber::Kind::Int:
      s = "integer `";
      append_int(s, n.i);
      break;
    case JsonNumber::Kind::Double:
      s = "floating point `";
      append_json_double(s, n.d);
      break;
  }
  s += '`';
  return s;
}

std::string describe_string(std::string_view text) {
  std::string s = "string ";
  append_debug_quoted(s, text);
  return s;
}

std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

JsonError invalid_type(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m.append(found).append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError invalid_value(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m.append(found).append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError invalid_length(std::size_t n, std::string_view expected) {
  std::string m = "invalid length ";
  append_int(m, n);
  m.append(", expected ").append(expected);
  return {std::move(m)};
}

JsonError missing_field(std::string_view key) {
  std::string m = "missing field `";
  m.append(key).append("`");
  return {std::move(m)};
}

JsonError duplicate_field(std::string_view key) {
  std::string m = "duplicate field `";
  m.append(key).append("`");
  return {std::move(m)};
}

// With no names it returns before touching `names`, which may then be null. One name gives
// "expected `A`", two give "expected `A` or `B`", three give "expected one of `A`, `B`, `C`".
JsonError unknown_variant_list(std::string_view name, const std::string_view* names, std::size_t count) {
  std::string m = "unknown variant `";
  m.append(name).append("`, ");
  if (count == 0) {
    m += "there are no variants";
    return {std::move(m)};
  }
  m += "expected ";
  if (count == 2) {
    m.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
    return {std::move(m)};
  }
  if (count > 2) m += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) m += ", ";
    m.append("`").append(names[i]).append("`");
  }
  return {std::move(m)};
}

JsonError wrong_kind(JsonReader& r, std::string_view expected) {
  auto token = r.peek();
  if (!token) return token.error();
  return wrong_kind(r, *token, expected);
}

// A scalar has to be read to be quoted in the message, so a malformed one returns its own reading
// error instead of the type mismatch. Containers stay unread, since their description needs no
// content.
JsonError wrong_kind(JsonReader& r, JsonToken found, std::string_view expected) {
  switch (found) {
    case JsonToken::Null:
      if (auto s = r.read_null(); !s) return s.error();
      return invalid_type("null", expected);
    case JsonToken::Bool: {
      auto b = r.read_bool();
      if (!b) return b.error();
      return invalid_type(describe_bool(*b), expected);
    }
    case JsonToken::Number: {
      auto n = r.read_number();
      if (!n) return n.error();
      return invalid_type(describe_number(*n), expected);
    }
    // The string view lasts only until the next call on the reader, so it is described at once.
    case JsonToken::String: {
      auto s = r.read_string();
      if (!s) return s.error();
      return invalid_type(describe_string(*s), expected);
    }
    case JsonToken::Array:
      return invalid_type("sequence", expected);
    case JsonToken::Object:
      return invalid_type("map", expected);
  }
  return invalid_type("map", expected);
}

}  // namespace dorvant::types
