#pragma once
// Field kinds: how a C++ type is read from JSON, written as JSON, turned into a Json value and
// printed in the diagnostic form. One specialisation of FieldKind<T> plugs a type in:
//
//   template <> struct FieldKind<MyType> {
//     static JsonStatus read(JsonReader& r, MyType& out, FieldOpts opts);
//     static void write(JsonWriter& w, const MyType& v, FieldOpts opts);
//     static Json to_value(const MyType& v, FieldOpts opts);
//     static void debug(std::string& out, const MyType& v, FieldOpts opts);
//     // optional: static constexpr bool kOptional = true;  (absent member reads as none)
//   };
//
// Kinds given here: std::string ("a string"), bool ("a boolean"), the integer types ("i8" ...
// "u64", "usize" with FieldOpts::usize), double ("f64"), std::optional<T>, std::vector<T>
// ("a sequence") and Json (any value). Decimal: json_decimal.hpp; UtcTime and CalendarDate:
// json_time.hpp; records and enums: record.hpp, record_enum.hpp.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shared/types/debug_text.hpp"
#include "shared/types/json.hpp"
#include "shared/types/json_double.hpp"
#include "shared/types/json_reader.hpp"
#include "shared/types/json_text_reader.hpp"
#include "shared/types/json_value_reader.hpp"
#include "shared/types/json_writer.hpp"

namespace dorvant::types {

// Per-field options a record declaration gives; kinds that do not use one ignore it.
struct FieldOpts {
  SecretMask mask = SecretMask::None;  // diagnostic form of a text: itself, *** or "***"
  bool number_form = false;            // a decimal is written as a JSON number, not as its text
  bool usize = false;                  // a 64-bit count is named "usize" (not "u64") in errors
};

template <class T>
struct FieldKind;

template <class T>
concept JsonField = requires(JsonReader& r, JsonWriter& w, T& v, const T& cv, std::string& s, FieldOpts o) {
  { FieldKind<T>::read(r, v, o) } -> std::same_as<JsonStatus>;
  FieldKind<T>::write(w, cv, o);
  { FieldKind<T>::to_value(cv, o) } -> std::same_as<Json>;
  FieldKind<T>::debug(s, cv, o);
};

// True for kinds whose absent member reads as none (std::optional).
template <class T>
constexpr bool optional_kind() {
  if constexpr (requires { FieldKind<T>::kOptional; }) {
    return FieldKind<T>::kOptional;
  } else {
    return false;
  }
}

// ---- Entry points, for every kind ----

// Reads a T from a JSON text (text mode); errors end with " at line L column C".
template <JsonField T>
JsonResult<T> read_json_text(std::string_view text) {
  JsonTextReader reader(text);
  T value{};
  if (auto s = FieldKind<T>::read(reader, value, {}); !s) {
    return std::unexpected(reader.with_position(std::move(s.error())));
  }
  if (auto s = reader.finish(); !s) return std::unexpected(reader.with_position(std::move(s.error())));
  return value;
}

// Reads a T from a parsed value (value mode).
template <JsonField T>
JsonResult<T> read_json_value(const Json& json) {
  JsonValueReader reader(json);
  T value{};
  if (auto s = FieldKind<T>::read(reader, value, {}); !s) return std::unexpected(std::move(s.error()));
  return value;
}

// Reads a T from any reader (a nested value inside hand-written reading code).
template <JsonField T>
JsonStatus read_field(JsonReader& r, T& out, FieldOpts opts = {}) {
  return FieldKind<T>::read(r, out, opts);
}

template <JsonField T>
void write_json(JsonWriter& w, const T& v, FieldOpts opts = {}) {
  FieldKind<T>::write(w, v, opts);
}

// Compact JSON text of a value: records in declared order, Json values sorted.
template <JsonField T>
std::string write_json(const T& v) {
  std::string out;
  JsonWriter w(out);
  FieldKind<T>::write(w, v, {});
  return out;
}

// The value form: records become objects (members in ascending byte order).
template <JsonField T>
Json to_json_value(const T& v) {
  return FieldKind<T>::to_value(v, {});
}

template <JsonField T>
void append_debug(std::string& out, const T& v, FieldOpts opts = {}) {
  FieldKind<T>::debug(out, v, opts);
}

// The diagnostic form of a value.
template <JsonField T>
std::string debug_text(const T& v) {
  std::string out;
  FieldKind<T>::debug(out, v, {});
  return out;
}

// ---- Text ----

template <>
struct FieldKind<std::string> {
  static JsonStatus read(JsonReader& r, std::string& out, FieldOpts);
  static void write(JsonWriter& w, const std::string& v, FieldOpts) { w.string(v); }
  static Json to_value(const std::string& v, FieldOpts) { return Json(v); }
  static void debug(std::string& out, const std::string& v, FieldOpts opts) { append_debug_text(out, v, opts.mask); }
};

// ---- Flag ----

template <>
struct FieldKind<bool> {
  static JsonStatus read(JsonReader& r, bool& out, FieldOpts);
  static void write(JsonWriter& w, bool v, FieldOpts) { w.boolean(v); }
  static Json to_value(bool v, FieldOpts) { return Json(v); }
  static void debug(std::string& out, bool v, FieldOpts) { out += v ? "true" : "false"; }
};

// ---- Whole numbers and counts ----

namespace detail {

// Reads an integer within [min, max]; `name` is the kind's expectation ("i32", "u8", ...).
JsonStatus read_integer(JsonReader& r, std::int64_t min, std::uint64_t max, std::string_view name, JsonNumber& out);
void append_integer(std::string& out, std::int64_t v);
void append_integer(std::string& out, std::uint64_t v);

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

}  // namespace detail

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) struct FieldKind<I> {
  static JsonStatus read(JsonReader& r, I& out, FieldOpts opts) {
    const std::string_view name = opts.usize ? std::string_view("usize") : detail::integer_name<I>();
    JsonNumber n;
    DORVANT_JSON_TRY(detail::read_integer(r, static_cast<std::int64_t>(std::numeric_limits<I>::min()),
                                          static_cast<std::uint64_t>(std::numeric_limits<I>::max()), name, n));
    out = n.kind == JsonNumber::Kind::Int ? static_cast<I>(n.i) : static_cast<I>(n.u);
    return {};
  }
  static void write(JsonWriter& w, I v, FieldOpts) {
    if constexpr (std::is_signed_v<I>) {
      w.integer(static_cast<std::int64_t>(v));
    } else {
      w.integer(static_cast<std::uint64_t>(v));
    }
  }
  static Json to_value(I v, FieldOpts) { return Json(v); }
  static void debug(std::string& out, I v, FieldOpts) {
    if constexpr (std::is_signed_v<I>) {
      detail::append_integer(out, static_cast<std::int64_t>(v));
    } else {
      detail::append_integer(out, static_cast<std::uint64_t>(v));
    }
  }
};

// ---- Real number ----

template <>
struct FieldKind<double> {
  static JsonStatus read(JsonReader& r, double& out, FieldOpts);
  static void write(JsonWriter& w, double v, FieldOpts) { w.number(v); }
  static Json to_value(double v, FieldOpts);
  static void debug(std::string& out, double v, FieldOpts) { append_debug_double(out, v); }
};

// ---- Optional: null (or an absent member) is none ----
//
// The list and optional kinds take any T and look at FieldKind<T> only inside their functions,
// so a record may hold a list, or an optional list, of a record declared after it (a client its
// cards, a card its client): the records' kinds are complete by the time those functions are
// compiled.

template <class T>
struct FieldKind<std::optional<T>> {
  static constexpr bool kOptional = true;
  static JsonStatus read(JsonReader& r, std::optional<T>& out, FieldOpts opts) {
    auto token = r.peek();
    if (!token) return std::unexpected(std::move(token.error()));
    if (*token == JsonToken::Null) {
      out.reset();
      return r.read_null();
    }
    return FieldKind<T>::read(r, out.emplace(), opts);
  }
  static void write(JsonWriter& w, const std::optional<T>& v, FieldOpts opts) {
    if (v) {
      FieldKind<T>::write(w, *v, opts);
    } else {
      w.null();
    }
  }
  static Json to_value(const std::optional<T>& v, FieldOpts opts) {
    return v ? FieldKind<T>::to_value(*v, opts) : Json();
  }
  static void debug(std::string& out, const std::optional<T>& v, FieldOpts opts) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    FieldKind<T>::debug(out, *v, opts);
    out += ')';
  }
};

// ---- List ----

template <class T>
struct FieldKind<std::vector<T>> {
  static JsonStatus read(JsonReader& r, std::vector<T>& out, FieldOpts opts) {
    DORVANT_JSON_TRY(expect_token(r, JsonToken::Array, "a sequence"));
    DORVANT_JSON_TRY(r.begin_array());
    out.clear();
    for (;;) {
      auto more = r.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
      DORVANT_JSON_TRY(FieldKind<T>::read(r, out.emplace_back(), opts));
    }
  }
  static void write(JsonWriter& w, const std::vector<T>& v, FieldOpts opts) {
    w.begin_array();
    for (const T& item : v) {
      w.element();
      FieldKind<T>::write(w, item, opts);
    }
    w.end_array();
  }
  static Json to_value(const std::vector<T>& v, FieldOpts opts) {
    JsonArray items;
    items.reserve(v.size());
    for (const T& item : v) items.push_back(FieldKind<T>::to_value(item, opts));
    return Json(std::move(items));
  }
  static void debug(std::string& out, const std::vector<T>& v, FieldOpts opts) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ", ";
      FieldKind<T>::debug(out, v[i], opts);
    }
    out += ']';
  }
};

// ---- Any JSON value ----

template <>
struct FieldKind<Json> {
  static JsonStatus read(JsonReader& r, Json& out, FieldOpts);
  static void write(JsonWriter& w, const Json& v, FieldOpts) { w.value(v); }
  static Json to_value(const Json& v, FieldOpts) { return v; }
  static void debug(std::string& out, const Json& v, FieldOpts) { out += to_json_text(v); }
};

}  // namespace dorvant::types
