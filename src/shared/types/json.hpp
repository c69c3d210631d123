#pragma once
// The JSON value: null, boolean, integer (signed when negative, unsigned otherwise), double,
// text, array and object. An object keeps its members in the order they were added (for a
// parsed text: the order of the text, repeats included); readers in value mode and the writer
// look at its members in ascending byte order of the keys, a repeated key keeping its last value.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dorvant::types {

class Json;
struct JsonMember;
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<JsonMember>;

// A failure of reading or parsing JSON; the text is the whole message shown to callers.
struct JsonError {
  std::string message;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;
using JsonStatus = std::expected<void, JsonError>;

// A JSON number as read: an integer is a number without fraction and exponent from -2^63 to
// 2^64-1; every other number is a double.
struct JsonNumber {
  enum class Kind : std::uint8_t { UInt, Int, Double };
  Kind kind = Kind::UInt;
  std::uint64_t u = 0;  // Kind::UInt
  std::int64_t i = 0;   // Kind::Int (always negative)
  double d = 0;         // Kind::Double

  static JsonNumber from_u64(std::uint64_t v) { return {Kind::UInt, v, 0, 0}; }
  static JsonNumber from_i64(std::int64_t v) {
    return v < 0 ? JsonNumber{Kind::Int, 0, v, 0} : from_u64(static_cast<std::uint64_t>(v));
  }
  static JsonNumber from_f64(double v) { return {Kind::Double, 0, 0, v}; }
  bool is_integer() const { return kind != Kind::Double; }
  double as_f64() const;
};

class Json {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Double, String, Array, Object };

  // Every constructor that touches the variant is defined below, once `JsonMember` is
  // complete: some compilers instantiate the object alternative's members eagerly.
  Json();
  Json(std::nullptr_t);
  Json(bool b);
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) Json(I n) {
    if constexpr (std::is_signed_v<I>) {
      if (n < 0) {
        set_i64(static_cast<std::int64_t>(n));
        return;
      }
    }
    set_u64(static_cast<std::uint64_t>(n));
  }
  Json(double d);
  Json(std::string s);
  Json(std::string_view s);
  Json(const char* s);
  Json(JsonArray a);
  Json(JsonObject o);
  Json(const Json& other);
  Json(Json&& other) noexcept;
  Json& operator=(const Json& other);
  Json& operator=(Json&& other) noexcept;
  ~Json();
  Json(const JsonNumber& n);

  static Json array(std::initializer_list<Json> items = {});
  static Json object();

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Int || kind() == Kind::UInt || kind() == Kind::Double; }
  bool is_integer() const { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Typed access: a null pointer / empty optional when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  std::string* as_string() { return std::get_if<std::string>(&v_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&v_); }
  JsonArray* as_array() { return std::get_if<JsonArray>(&v_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&v_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&v_); }
  bool as_number(JsonNumber& out) const;
  std::expected<std::int64_t, std::monostate> as_i64() const;
  std::expected<std::uint64_t, std::monostate> as_u64() const;
  std::expected<double, std::monostate> as_f64() const;  // any number

  // Object access: the last member with that key, or null when absent (or not an object).
  const Json* find(std::string_view key) const;
  // Sets a member: replaces every member with that key by one, or appends it. Turns a null
  // into an empty object first.
  Json& set(std::string_view key, Json value);
  // Appends to an array (a null becomes an empty array first).
  Json& push_back(Json value);

  // Objects compare as maps (byte-ordered, last value of a repeated key); a double never
  // equals an integer.
  friend bool operator==(const Json& a, const Json& b);

 private:
  void set_i64(std::int64_t n);
  void set_u64(std::uint64_t n);

  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, JsonArray, JsonObject> v_;
};

struct JsonMember {
  std::string key;
  Json value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline Json::Json() = default;
inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool b) : v_(b) {}
inline Json::Json(double d) : v_(d) {}
inline Json::Json(std::string s) : v_(std::move(s)) {}
inline Json::Json(std::string_view s) : v_(std::string(s)) {}
inline Json::Json(const char* s) : v_(std::string(s)) {}
inline Json::Json(JsonArray a) : v_(std::move(a)) {}
inline Json::Json(JsonObject o) : v_(std::move(o)) {}
inline Json::Json(const Json& other) = default;
inline Json::Json(Json&& other) noexcept = default;
inline Json& Json::operator=(const Json& other) = default;
inline Json& Json::operator=(Json&& other) noexcept = default;
inline Json::~Json() = default;
inline void Json::set_i64(std::int64_t n) { v_ = n; }
inline void Json::set_u64(std::uint64_t n) { v_ = n; }

// The members of an object in ascending byte order of their keys, one per key (the last of a
// repeated key). Pointers into `object`.
std::vector<const JsonMember*> sorted_members(const JsonObject& object);
void sorted_members(const JsonObject& object, std::vector<const JsonMember*>& out);

// Parses one JSON text (the text reader's rules: depth limit, trailing characters, positions).
JsonResult<Json> parse_json(std::string_view text);

// Compact text of a value, object members in ascending byte order at every level.
std::string to_json_text(const Json& value);

}  // namespace dorvant::types
