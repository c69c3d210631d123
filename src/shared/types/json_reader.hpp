#pragma once
// The pull interface every JSON reading goes through. Two readers implement it:
//  - JsonTextReader reads straight from the bytes of a text (members in text order, a repeated
//    key is seen twice, errors end with " at line L column C");
//  - JsonValueReader reads an already parsed Json (members in ascending byte order of their keys,
//    a repeated key only once with its last value, no position).
// Reading code for a record, an enum or a field kind is written once against JsonReader.
//
// Protocol: after begin_array(), call next_element() before each element and read (or skip)
// exactly one value each time it returns true; false means the array ended. After
// begin_object(), next_key() likewise before each member. A reading that fails stops there: the
// reader is not used further except to build the error's position.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "shared/types/json.hpp"

namespace dorvant::types {

enum class JsonToken : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonReader {
 public:
  virtual ~JsonReader() = default;

  // The kind of the next value, without consuming it.
  virtual JsonResult<JsonToken> peek() = 0;
  virtual JsonStatus read_null() = 0;
  virtual JsonResult<bool> read_bool() = 0;
  virtual JsonResult<JsonNumber> read_number() = 0;
  // The text of the next string; the view stays valid until the next call on the reader.
  virtual JsonResult<std::string_view> read_string() = 0;

  virtual JsonStatus begin_array() = 0;
  virtual JsonResult<bool> next_element() = 0;
  // Ends an array of which exactly `taken` elements were read (a record's array form); more
  // elements fail: "invalid length N, expected fewer elements in array" from a value,
  // "trailing characters" (or "trailing comma") from a text.
  virtual JsonStatus end_fixed_array(std::size_t taken) = 0;

  virtual JsonStatus begin_object() = 0;
  // The next member's key; false when the object ended. The view stays valid until the member's
  // value has been read.
  virtual JsonResult<bool> next_key(std::string_view& key) = 0;

  // Passes over the next value (in a text: still checked to be well-formed).
  virtual JsonStatus skip() = 0;
  // Takes the next value whole, to be read later in value mode.
  virtual JsonResult<Json> capture() = 0;

  // True when reading from a text: an object may repeat a key, and syntax errors are possible.
  virtual bool from_text() const = 0;
  // A syntax failure at the current position (text mode), e.g. "expected value".
  virtual JsonError syntax_error(std::string_view what) = 0;
};

// ---- The error texts shared by every reader ----

// Descriptions of a value found: "null", "boolean `true`", "integer `-5`",
// "floating point `1.0`", "string \"abc\"", "sequence", "map".
std::string describe_number(const JsonNumber& n);
std::string describe_string(std::string_view s);
std::string describe_bool(bool b);

JsonError invalid_type(std::string_view found, std::string_view expected);
JsonError invalid_value(std::string_view found, std::string_view expected);
JsonError invalid_length(std::size_t n, std::string_view expected);
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
// "unknown variant `s`, expected `A` or `B`" / "expected one of `A`, `B`, `C`".
template <class Names>
JsonError unknown_variant(std::string_view name, const Names& names);
JsonError unknown_variant_list(std::string_view name, const std::string_view* names, std::size_t count);

// Reads the next value only to describe it, and returns the invalid-type failure for it
// (a scalar is consumed; an array or object is described as "sequence"/"map" unread).
JsonError wrong_kind(JsonReader& r, std::string_view expected);
// The same when the kind was already peeked.
JsonError wrong_kind(JsonReader& r, JsonToken found, std::string_view expected);

// Succeeds when the next value is of kind `want`; otherwise the invalid-type failure for it.
JsonStatus expect_token(JsonReader& r, JsonToken want, std::string_view expected);

template <class Names>
JsonError unknown_variant(std::string_view name, const Names& names) {
  return unknown_variant_list(name, names.data(), names.size());
}

// ---- Reading a fixed set of N fields (a record, a table row) ----

// Reads the next value, an object, member by member. `find(key)` gives the field a key names,
// N when none (the member is skipped); `read(i)` reads field i; a field named twice fails with
// "duplicate field `key(i)`". At the end the first field not given for which `required(i)`
// holds, in field order, is named: "missing field `key(i)`".
template <std::size_t N, class Find, class Read, class Key, class Required>
JsonStatus read_members(JsonReader& r, Find&& find, Read&& read, Key&& key, Required&& required) {
  if (auto s = r.begin_object(); !s) return s;
  std::array<bool, N> seen{};
  std::string_view name;
  for (;;) {
    auto more = r.next_key(name);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    const std::size_t i = find(name);
    if (i >= N) {
      if (auto s = r.skip(); !s) return s;
      continue;
    }
    if (seen[i]) return std::unexpected(duplicate_field(key(i)));
    seen[i] = true;
    if (auto s = read(i); !s) return s;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && required(i)) return std::unexpected(missing_field(key(i)));
  }
  return {};
}

// Reads the next value, an array, element i into field i. An array that ends before field i
// fails with `short_error(i)` unless `may_end(i)` holds (a defaulted field; the fields after it
// are then checked the same way); one longer than N fails as end_fixed_array() says.
template <std::size_t N, class Read, class MayEnd, class ShortError>
JsonStatus read_elements(JsonReader& r, Read&& read, MayEnd&& may_end, ShortError&& short_error) {
  if (auto s = r.begin_array(); !s) return s;
  bool ended = false;
  for (std::size_t i = 0; i < N; ++i) {
    if (!ended) {
      auto more = r.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      ended = !*more;
    }
    if (ended) {
      if (may_end(i)) continue;
      return std::unexpected(short_error(i));
    }
    if (auto s = read(i); !s) return s;
  }
  if (!ended) return r.end_fixed_array(N);
  return {};
}

}  // namespace dorvant::types

// Propagates a failed JsonResult/JsonStatus out of the calling function.
#define DORVANT_JSON_TRY(expr)                                         \
  do {                                                                 \
    if (auto dorvant_json_status_ = (expr); !dorvant_json_status_)     \
      return std::unexpected(std::move(dorvant_json_status_.error())); \
  } while (false)
