#pragma once
// The JSON form of a table row, derived from the table's declaration:
//  - written as an object with one member per column, named as the column, members in ascending
//    byte order of their names, empty optionals as null, decimals as plain-text strings keeping
//    their scale, date-times as UTC strings ending in Z, doubles that are not finite as null;
//  - read back from an object (members matched by their whole name, others skipped, the first
//    bad value stops, then the first missing required column in declared order is named) or from
//    an array (by position; "invalid length N, expected struct Model with M elements");
//  - read into a change-tracking form whose slots are set exactly for the members present.
// A column held as an unsigned byte (the gauge address of `tanks`) travels as a signed byte:
// -128 to 127, the stored byte being its two's-complement pattern.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "entity/active_model.hpp"
#include "entity/json/row_defaults.hpp"
#include "shared/types/json_decimal.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/json_time.hpp"

namespace dorvant::entity::json {

using types::Json;
using types::JsonError;
using types::JsonReader;
using types::JsonResult;
using types::JsonStatus;
using types::JsonWriter;

// The mapping layer's error of the JSON kind: "Json Error: " and the message.
database::DbError json_db_error(std::string_view message);

namespace detail {

// How one column's value is read and written: by its field kind, except that an optional
// unsigned byte goes through the signed byte kind.
template <class T>
struct ColumnJson {
  using Kind = types::FieldKind<T>;
  static JsonStatus read(JsonReader& r, T& out) { return Kind::read(r, out, {}); }
  static void write(JsonWriter& w, const T& v) { Kind::write(w, v, {}); }
  static Json to_value(const T& v) { return Kind::to_value(v, {}); }
};

template <>
struct ColumnJson<std::optional<std::uint8_t>> {
  using Signed = std::optional<std::int8_t>;
  static JsonStatus read(JsonReader& r, std::optional<std::uint8_t>& out) {
    Signed s;
    DORVANT_JSON_TRY(types::FieldKind<Signed>::read(r, s, {}));
    out = s ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*s)) : std::nullopt;
    return {};
  }
  static Signed as_signed(const std::optional<std::uint8_t>& v) {
    return v ? Signed(static_cast<std::int8_t>(*v)) : std::nullopt;
  }
  static void write(JsonWriter& w, const std::optional<std::uint8_t>& v) {
    types::FieldKind<Signed>::write(w, as_signed(v), {});
  }
  static Json to_value(const std::optional<std::uint8_t>& v) {
    return types::FieldKind<Signed>::to_value(as_signed(v), {});
  }
};

template <class E>
constexpr std::string_view name_at(std::size_t i) {
  return E::info.columns[i].name;
}

// Column positions in ascending byte order of the column names.
template <class E>
constexpr std::array<std::size_t, column_count<E>> sorted_positions() {
  std::array<std::size_t, column_count<E>> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  std::sort(out.begin(), out.end(), [](std::size_t a, std::size_t b) { return name_at<E>(a) < name_at<E>(b); });
  return out;
}

template <class E>
inline constexpr auto kSorted = sorted_positions<E>();

template <class E>
constexpr std::array<bool, column_count<E>> required_columns() {
  std::array<bool, column_count<E>> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = !E::info.columns[i].def.nullable && !RowDefaults<E>::defaulted[i];
  return out;
}

template <class E>
inline constexpr auto kRequired = required_columns<E>();

// The column a member name designates (whole name, byte for byte), or the column count.
template <class E>
std::size_t find_column(std::string_view key) {
  const auto& sorted = kSorted<E>;
  const auto* it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                    [](std::size_t pos, std::string_view k) { return name_at<E>(pos) < k; });
  if (it != sorted.end() && name_at<E>(*it) == key) return *it;
  return column_count<E>;
}

template <class E>
std::string length_expectation() {
  return "struct Model with " + std::to_string(column_count<E>) + " elements";
}

template <class E, std::size_t I>
JsonStatus read_column(JsonReader& r, typename E::Model& m) {
  using F = field_at<E, I>;
  return ColumnJson<typename F::type>::read(r, m.*F::member);
}

template <class E>
JsonStatus read_column_at(JsonReader& r, std::size_t i, typename E::Model& m) {
  using Fn = JsonStatus (*)(JsonReader&, typename E::Model&);
  static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Fn, sizeof...(I)>{&read_column<E, I>...};
  }
  (std::make_index_sequence<column_count<E>>{});
  return table[i](r, m);
}

}  // namespace detail

// ---- Writing

// Writes the row's object as compact JSON text (members in ascending byte order of the names).
template <EntityType E>
void write_row(JsonWriter& w, const typename E::Model& m) {
  w.begin_object();
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    ((w.key(detail::name_at<E>(detail::kSorted<E>[K])),
      detail::ColumnJson<typename field_at<E, detail::kSorted<E>[K]>::type>::write(
          w, m.*field_at<E, detail::kSorted<E>[K]>::member)),
     ...);
  }
  (std::make_index_sequence<column_count<E>>{});
  w.end_object();
}

template <EntityType E>
std::string row_text(const typename E::Model& m) {
  std::string out;
  JsonWriter w(out);
  write_row<E>(w, m);
  return out;
}

// The row's object value; its members are added in ascending byte order of their names.
template <EntityType E>
Json row_value(const typename E::Model& m) {
  types::JsonObject members;
  members.reserve(column_count<E>);
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    ((members.push_back(
         types::JsonMember{std::string(detail::name_at<E>(detail::kSorted<E>[K])),
                           detail::ColumnJson<typename field_at<E, detail::kSorted<E>[K]>::type>::to_value(
                               m.*field_at<E, detail::kSorted<E>[K]>::member)})),
     ...);
  }
  (std::make_index_sequence<column_count<E>>{});
  return Json(std::move(members));
}

// ---- Reading

// Reads the members of the next value, an object, into `m` (defaults already in place).
template <EntityType E>
JsonStatus read_row_object(JsonReader& r, typename E::Model& m) {
  return types::read_members<column_count<E>>(
      r, [](std::string_view key) { return detail::find_column<E>(key); },
      [&](std::size_t i) { return detail::read_column_at<E>(r, i, m); },
      [](std::size_t i) { return detail::name_at<E>(i); }, [](std::size_t i) { return detail::kRequired<E>[i]; });
}

// Reads the elements of the next value, an array, into `m` by position.
template <EntityType E>
JsonStatus read_row_array(JsonReader& r, typename E::Model& m) {
  return types::read_elements<column_count<E>>(
      r, [&](std::size_t i) { return detail::read_column_at<E>(r, i, m); },
      [](std::size_t i) { return RowDefaults<E>::defaulted[i]; },
      [](std::size_t i) { return types::invalid_length(i, detail::length_expectation<E>()); });
}

// The row from the next value: an object by name, an array by position, anything else refused
// with the expectation "struct Model".
template <EntityType E>
[[nodiscard]] JsonResult<typename E::Model> read_row(JsonReader& r) {
  typename E::Model m;
  RowDefaults<E>::fill(m);
  auto token = r.peek();
  if (!token) return std::unexpected(std::move(token.error()));
  JsonStatus s;
  if (*token == types::JsonToken::Object) {
    s = read_row_object<E>(r, m);
  } else if (*token == types::JsonToken::Array) {
    s = read_row_array<E>(r, m);
  } else {
    return std::unexpected(types::wrong_kind(r, *token, "struct Model"));
  }
  if (!s) return std::unexpected(std::move(s.error()));
  return m;
}

template <EntityType E>
[[nodiscard]] JsonResult<typename E::Model> row_from_value(const Json& value) {
  types::JsonValueReader r(value);
  return read_row<E>(r);
}

namespace detail {

// A fresh row record with its defaults, filled by one of the two readers from a parsed value.
template <class E>
[[nodiscard]] JsonResult<typename E::Model> read_value_with(const Json& value,
                                                            JsonStatus (*read)(JsonReader&, typename E::Model&)) {
  types::JsonValueReader r(value);
  typename E::Model m;
  RowDefaults<E>::fill(m);
  DORVANT_JSON_TRY(read(r, m));
  return m;
}

}  // namespace detail

template <EntityType E>
[[nodiscard]] JsonResult<typename E::Model> row_from_object(const Json& value) {
  return detail::read_value_with<E>(value, &read_row_object<E>);
}

template <EntityType E>
[[nodiscard]] JsonResult<typename E::Model> row_from_array(const Json& value) {
  return detail::read_value_with<E>(value, &read_row_array<E>);
}

// The change-tracking form of a JSON object: exactly the columns named by a member are set
// (null included), every other column is not set. Anything but an object is refused with
// "invalid type: expected JSON object for <table>"; a member that does not read fails with the
// reader's message.
template <EntityType E>
[[nodiscard]] database::DbResult<ActiveModel<E>> active_from_json(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(json_db_error("invalid type: expected JSON object for " + std::string(E::name)));
  }
  std::array<bool, column_count<E>> present{};
  for (std::size_t i = 0; i < present.size(); ++i) present[i] = value.find(detail::name_at<E>(i)) != nullptr;
  auto row = row_from_value<E>(value);
  if (!row) return std::unexpected(json_db_error(row.error().message));
  ActiveModel<E> am;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((present[I] ? am.template put<static_cast<typename E::Column>(I)>(std::move((*row).*field_at<E, I>::member))
                 : void()),
     ...);
  }
  (std::make_index_sequence<column_count<E>>{});
  return am;
}

}  // namespace dorvant::entity::json
