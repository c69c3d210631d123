#pragma once
// Typed values that cross the statement layer: each value has exactly one kind, and every
// kind has a null of its own (an absent optional field). Binding and decoding live here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "database/statement_error.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/time.hpp"  // IWYU pragma: export

struct sqlite3_stmt;

namespace dorvant::database {

using Decimal = types::Decimal;
using DateTime = types::UtcTime;

// The kinds, in the order of the alternatives of `Value`.
enum class ValueKind : std::uint8_t { Text, I8, U8, I32, I64, Bool, Double, Decimal, DateTime };

class Value;

// A type whose optional one of Value's alternatives holds. Value itself is ruled out first:
// asking whether the storage takes an optional<Value> would ask again whether a Value can be
// made from a Value.
template <class T, class Storage>
concept StorableIn = !std::is_same_v<T, Value> && std::is_constructible_v<Storage, std::optional<T>>;

// A column value: a present value of one kind, or the null of that kind.
class Value {
 public:
  using Storage = std::variant<std::optional<std::string>, std::optional<std::int8_t>, std::optional<std::uint8_t>,
                               std::optional<std::int32_t>, std::optional<std::int64_t>, std::optional<bool>,
                               std::optional<double>, std::optional<Decimal>, std::optional<DateTime>>;

  Value() = default;  // the text null
  template <StorableIn<Storage> T>
  explicit Value(std::optional<T> v) : v_(std::move(v)) {}
  template <StorableIn<Storage> T>
  explicit Value(T v) : v_(std::optional<T>(std::move(v))) {}
  explicit Value(const char* text) : v_(std::optional<std::string>(text)) {}
  explicit Value(std::string_view text) : v_(std::optional<std::string>(text)) {}

  static Value null(ValueKind kind);

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_null() const;

  // The held optional when the kind is T's, else nullptr.
  template <class T>
  const std::optional<T>* as() const {
    return std::get_if<std::optional<T>>(&v_);
  }
  template <class T>
  std::optional<T>* as() {
    return std::get_if<std::optional<T>>(&v_);
  }

  const Storage& storage() const { return v_; }
  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

// The SQL type named in decoding messages for a field of this kind.
std::string_view field_sql_type(ValueKind kind);

// The forms the database sees of decimals and date-times, and the readings back: a decimal
// from a stored REAL; a date-time from TEXT, INTEGER (Unix seconds) or REAL (Julian day).
std::string decimal_to_text(const Decimal& d);
std::string datetime_to_text(const DateTime& t);
std::optional<Decimal> decimal_from_real(double d);
std::optional<DateTime> datetime_from_text(std::string_view text);
std::optional<DateTime> datetime_from_unix_seconds(std::int64_t seconds);
std::optional<DateTime> datetime_from_julian_day(double day);

// Binds one value to a 1-based parameter; a text is bound without copying, so it must outlive
// the statement's execution. Returns the sqlite result code.
int bind_value(sqlite3_stmt* stmt, int index, const Value& value);

// Field decoders: the storage-class check and the decoding of one present, non-NULL column
// value. `column` is the name used in messages (prefix included).
template <class T>
struct FieldCodec;

#define DORVANT_DECLARE_FIELD_CODEC(T, KIND)                                           \
  template <>                                                                          \
  struct FieldCodec<T> {                                                               \
    static constexpr ValueKind kind = ValueKind::KIND;                                 \
    static DbResult<T> decode(sqlite3_stmt* stmt, int index, std::string_view column); \
    static int bind(sqlite3_stmt* stmt, int index, const T& value);                    \
  };
DORVANT_DECLARE_FIELD_CODEC(std::string, Text)
DORVANT_DECLARE_FIELD_CODEC(std::int8_t, I8)
DORVANT_DECLARE_FIELD_CODEC(std::uint8_t, U8)
DORVANT_DECLARE_FIELD_CODEC(std::int32_t, I32)
DORVANT_DECLARE_FIELD_CODEC(std::int64_t, I64)
DORVANT_DECLARE_FIELD_CODEC(bool, Bool)
DORVANT_DECLARE_FIELD_CODEC(double, Double)
DORVANT_DECLARE_FIELD_CODEC(Decimal, Decimal)
DORVANT_DECLARE_FIELD_CODEC(DateTime, DateTime)
#undef DORVANT_DECLARE_FIELD_CODEC

int bind_null(sqlite3_stmt* stmt, int index);

// Binds a row record's field (an absent optional as NULL).
template <class T>
int bind_field(sqlite3_stmt* stmt, int index, const T& value) {
  return FieldCodec<T>::bind(stmt, index, value);
}
template <class T>
int bind_field(sqlite3_stmt* stmt, int index, const std::optional<T>& value) {
  return value ? FieldCodec<T>::bind(stmt, index, *value) : bind_null(stmt, index);
}

// True when the column at `index` holds NULL.
bool column_is_null(sqlite3_stmt* stmt, int index);

// The text stored in the column at `index`, without a copy: valid until the statement steps or
// is reset. None when the column is missing (-1) or does not hold TEXT. For keys only: the bytes
// are not checked as UTF-8, so decode anything written out with FieldReader.
std::optional<std::string_view> column_text_view(sqlite3_stmt* stmt, int index);

// Reads a field of type T (optional or not) from the column at `index` (-1: not in the result),
// with the missing-column, null, type-mismatch, decode and conversion errors.
template <class T>
struct FieldReader {
  [[nodiscard]] static DbResult<T> read(sqlite3_stmt* stmt, int index, std::string_view column) {
    if (index < 0) return std::unexpected(missing_column_error(column));
    if (column_is_null(stmt, index)) return std::unexpected(null_value_error(column));
    return FieldCodec<T>::decode(stmt, index, column);
  }
};
template <class T>
struct FieldReader<std::optional<T>> {
  [[nodiscard]] static DbResult<std::optional<T>> read(sqlite3_stmt* stmt, int index, std::string_view column) {
    if (index < 0 || column_is_null(stmt, index)) return std::optional<T>();
    auto v = FieldCodec<T>::decode(stmt, index, column);
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<T>(std::move(*v));
  }
};

}  // namespace dorvant::database
