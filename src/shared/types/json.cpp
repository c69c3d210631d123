/*
 * Implements the JSON value: conversion to and from numbers, lookup and building of members,
 * equality and compact text. Two ways of handling repeated keys must agree: find scans from the
 * back, while sorted_members sorts and drops earlier repeats, so both settle on the last value.
 * Equality uses sorted_members so that member order does not count. Integers are split by sign
 * between two alternatives, and the typed getters rely on that split.
 */
#include "shared/types/json.hpp"

#include <algorithm>

#include "shared/types/json_writer.hpp"

namespace dorvant::types {

double JsonNumber::as_f64() const {
  switch (kind) {
    case Kind::UInt:
      // Above 2^53 the result may be rounded: 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(u);
    case Kind::Int:
      return static_cast<double>(i);
    case Kind::Double:
      return d;
  }
  return d;
}

Json::Json(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::UInt:
      v_ = n.u;
      break;
    case JsonNumber::Kind::Int:
      // Stored as given, so n.i must be negative, as from_i64 ensures. A 5 kept as Int would not
      // equal a 5 kept as UInt, because equality compares kinds first.
      v_ = n.i;
      break;
    case JsonNumber::Kind::Double:
      v_ = n.d;
      break;
  }
}

Json Json::array(std::initializer_list<Json> items) { return Json(JsonArray(items)); }

Json Json::object() { return Json(JsonObject{}); }

bool Json::as_number(JsonNumber& out) const {
  switch (kind()) {
    case Kind::Int:
      out = JsonNumber::from_i64(std::get<std::int64_t>(v_));
      return true;
    case Kind::UInt:
      out = JsonNumber::from_u64(std::get<std::uint64_t>(v_));
      return true;
    case Kind::Double:
      out = JsonNumber::from_f64(std::get<double>(v_));
      return true;
    default:
      return false;
  }
}

std::expected<std::int64_t, std::monostate> Json::as_i64() const {
  if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  // Non-negative integers are held as UInt, so that alternative is tried too. 9223372036854775807
  // passes; one more does not fit and fails.
  if (const auto* u = std::get_if<std::uint64_t>(&v_); u && *u <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*u);
  }
  return std::unexpected(std::monostate{});
}

std::expected<std::uint64_t, std::monostate> Json::as_u64() const {
  if (const auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
  // Negative integers and doubles end here, even a whole double such as 3.0.
  return std::unexpected(std::monostate{});
}

std::expected<double, std::monostate> Json::as_f64() const {
  JsonNumber n;
  if (!as_number(n)) return std::unexpected(std::monostate{});
  return n.as_f64();
}

const Json* Json::find(std::string_view key) const {
  const auto* members = as_object();
  if (members == nullptr) return nullptr;
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

// The value must be null or an object; for other kinds std::get throws std::bad_variant_access. A
// replaced member moves to the end: setting "a" on {a, b} leaves b, a. The returned reference
// holds only until the member list next changes.
Json& Json::set(std::string_view key, Json value) {
  if (is_null()) v_ = JsonObject{};
  auto& members = std::get<JsonObject>(v_);
  std::erase_if(members, [&](const JsonMember& m) { return m.key == key; });
  members.push_back(JsonMember{std::string(key), std::move(value)});
  return members.back().value;
}

Json& Json::push_back(Json value) {
  if (is_null()) v_ = JsonArray{};
  auto& items = std::get<JsonArray>(v_);
  items.push_back(std::move(value));
  return items.back();
}

bool operator==(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  // Arrays come back to this operator for each element, so objects nested in them also compare
  // without regard to order.
  if (!a.is_object()) return a.v_ == b.v_;
  const auto ma = sorted_members(*a.as_object());
  const auto mb = sorted_members(*b.as_object());
  return std::equal(ma.begin(), ma.end(), mb.begin(), mb.end(),
                    [](const JsonMember* x, const JsonMember* y) { return *x == *y; });
}

std::vector<const JsonMember*> sorted_members(const JsonObject& object) {
  std::vector<const JsonMember*> out;
  sorted_members(object, out);
  return out;
}

// The pointers stay valid only while the object's member list is unchanged. Passing the same
// vector again reuses its capacity.
void sorted_members(const JsonObject& object, std::vector<const JsonMember*>& out) {
  out.clear();
  out.reserve(object.size());
  for (const auto& m : object) out.push_back(&m);
  const auto before = [](const JsonMember* x, const JsonMember* y) { return x->key < y->key; };
  // A record's few members are sorted in place (stably, as the long sort does), without the
  // buffer std::stable_sort takes.
  constexpr std::size_t kSortedInPlace = 48;
  if (out.size() <= kSortedInPlace) {
    for (std::size_t i = 1; i < out.size(); ++i) {
      const JsonMember* m = out[i];
      std::size_t j = i;
      // The strict comparison stops at an equal key, which keeps repeats in their added order.
      for (; j > 0 && before(m, out[j - 1]); --j) out[j] = out[j - 1];
      out[j] = m;
    }
  } else {
    std::stable_sort(out.begin(), out.end(), before);
  }
  // Of a repeated key keep the last one (the stable sort keeps text order within a key).
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Skips an entry when its right neighbour has the same key: b=1, a=2, b=3 sorts to a=2, b=1,
    // b=3 and leaves a=2, b=3.
    if (i + 1 < out.size() && out[i + 1]->key == out[i]->key) continue;
    out[kept++] = out[i];
  }
  out.resize(kept);
}

std::string to_json_text(const Json& value) {
  std::string out;
  JsonWriter(out).value(value);
  return out;
}

}  // namespace dorvant::types
