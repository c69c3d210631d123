/*
 * Moves typed values between C++ and SQLite statements, in both directions. On the way in,
 * bind_value looks at which optional a Value holds and passes its content to the matching
 * FieldCodec bind, or binds NULL. On the way out, a decoder checks the storage class of the result
 * column, converts the stored value and reports a failure as a DbResult error. Decoders expect a
 * present value: FieldReader deals with missing columns and NULL before it calls them. The bind
 * functions return SQLite's result code unchanged, so checking it is left to the caller.
 */
#include "database/statement_value.hpp"

#include <sqlite3.h>

#include <limits>

#include "shared/types/try.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::database {
namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

// The stored value when its storage class is `expected`, else the type-mismatch error.
DbResult<void> expect_class(sqlite3_stmt* stmt, int index, std::string_view column, int expected, ValueKind kind) {
  // The class is read before any text accessor runs, because SQLite leaves sqlite3_column_type
  // undefined once a value has been converted.
  const int type = sqlite3_column_type(stmt, index);
  if (type == expected) return {};
  return std::unexpected(type_mismatch_error(column, field_sql_type(kind), storage_class_name(type)));
}

// The text is fetched before its length: sqlite3_column_text may convert the value to UTF-8, and
// sqlite3_column_bytes then counts the bytes of that form. The view points into memory owned by
// the statement, so it must be used or copied before the next step or reset.
std::string_view column_text(sqlite3_stmt* stmt, int index) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
  return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))};
}

bool valid_utf8(std::string_view s) { return types::utf8_valid_prefix(s) == s.size(); }

// A stored INTEGER narrowed to T, with the range texts.
template <class T>
DbResult<T> narrow_integer(sqlite3_stmt* stmt, int index, std::string_view column, ValueKind kind) {
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_INTEGER, kind));
  // Read at full width, since sqlite3_column_int would silently keep only the low 32 bits and the
  // range checks would then see a wrong number. For std::uint8_t, a stored 300 is above 255 and
  // gives "too large", -1 is below 0 and gives "too small", and 255 passes.
  const std::int64_t v = sqlite3_column_int64(stmt, index);
  if (v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::unexpected(decode_error(column, "number too large to fit in target type"));
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
    return std::unexpected(decode_error(column, "number too small to fit in target type"));
  return static_cast<T>(v);
}

// With `copy` false SQLite keeps the caller's pointer; with true it takes its own copy before
// returning, which a temporary string needs. The length is passed explicitly, so no terminator is
// searched for.
int bind_text(sqlite3_stmt* stmt, int index, const std::string& text, bool copy) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                             SQLITE_UTF8);
}

}  // namespace

// Assigning an empty optional of the right type selects the variant alternative, so kind() still
// reports `kind` although no value is held. A new ValueKind needs a case here, or its null stays
// the text null that a default Value holds.
Value Value::null(ValueKind kind) {
  Value v;
  switch (kind) {
    case ValueKind::Text:
      v.v_ = std::optional<std::string>();
      break;
    case ValueKind::I8:
      v.v_ = std::optional<std::int8_t>();
      break;
    case ValueKind::U8:
      v.v_ = std::optional<std::uint8_t>();
      break;
    case ValueKind::I32:
      v.v_ = std::optional<std::int32_t>();
      break;
    case ValueKind::I64:
      v.v_ = std::optional<std::int64_t>();
      break;
    case ValueKind::Bool:
      v.v_ = std::optional<bool>();
      break;
    case ValueKind::Double:
      v.v_ = std::optional<double>();
      break;
    case ValueKind::Decimal:
      v.v_ = std::optional<Decimal>();
      break;
    case ValueKind::DateTime:
      v.v_ = std::optional<DateTime>();
      break;
  }
  return v;
}

bool Value::is_null() const {
  return std::visit([](const auto& o) { return !o.has_value(); }, v_);
}

std::string_view field_sql_type(ValueKind kind) {
  switch (kind) {
    case ValueKind::Text:
      return "TEXT";
    case ValueKind::Bool:
      return "BOOLEAN";
    // Both kinds decode from SQLITE_FLOAT alone, so the mismatch message names REAL for either.
    case ValueKind::Double:
    case ValueKind::Decimal:
      return "REAL";
    case ValueKind::DateTime:
      return "DATETIME";
    // I8, U8, I32 and I64 end here: SQLite has one integer class, and the width is checked only
    // while decoding.
    default:
      return "INTEGER";
  }
}

int bind_null(sqlite3_stmt* stmt, int index) { return sqlite3_bind_null(stmt, index); }

bool column_is_null(sqlite3_stmt* stmt, int index) { return sqlite3_column_type(stmt, index) == SQLITE_NULL; }

std::optional<std::string_view> column_text_view(sqlite3_stmt* stmt, int index) {
  // The index is tested first, so -1 never reaches SQLite. Numbers are refused rather than
  // rendered as text, which also keeps the stored value unconverted.
  if (index < 0 || sqlite3_column_type(stmt, index) != SQLITE_TEXT) return std::nullopt;
  return column_text(stmt, index);
}

int bind_value(sqlite3_stmt* stmt, int index, const Value& value) {
  return std::visit(
      [&](const auto& o) -> int {
        using T = typename std::decay_t<decltype(o)>::value_type;
        // Every kind of null becomes the same SQL NULL; the kind is not stored with it.
        if (!o) return sqlite3_bind_null(stmt, index);
        // `o` refers into `value`, so a text is bound by pointer to the string inside the Value
        // itself, not to a local copy.
        return FieldCodec<T>::bind(stmt, index, *o);
      },
      value.storage());
}

// --- text

DbResult<std::string> FieldCodec<std::string>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_TEXT, kind));
  const auto text = column_text(stmt, index);
  // SQLite stores text bytes without validating them, so a TEXT column can still hold malformed
  // UTF-8.
  if (!valid_utf8(text)) return std::unexpected(decode_error(column, "invalid utf-8 sequence"));
  return std::string(text);
}
int FieldCodec<std::string>::bind(sqlite3_stmt* stmt, int index, const std::string& value) {
  // The false leaves SQLite pointing at `value`, which must therefore stay alive and unchanged
  // while the binding is in use.
  return bind_text(stmt, index, value, false);
}

// --- integers and booleans

DbResult<std::int8_t> FieldCodec<std::int8_t>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  return narrow_integer<std::int8_t>(stmt, index, column, kind);
}
int FieldCodec<std::int8_t>::bind(sqlite3_stmt* stmt, int index, const std::int8_t& value) {
  return sqlite3_bind_int(stmt, index, value);
}

DbResult<std::uint8_t> FieldCodec<std::uint8_t>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  return narrow_integer<std::uint8_t>(stmt, index, column, kind);
}
int FieldCodec<std::uint8_t>::bind(sqlite3_stmt* stmt, int index, const std::uint8_t& value) {
  return sqlite3_bind_int(stmt, index, value);
}

DbResult<std::int32_t> FieldCodec<std::int32_t>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  return narrow_integer<std::int32_t>(stmt, index, column, kind);
}
int FieldCodec<std::int32_t>::bind(sqlite3_stmt* stmt, int index, const std::int32_t& value) {
  return sqlite3_bind_int(stmt, index, value);
}

DbResult<std::int64_t> FieldCodec<std::int64_t>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_INTEGER, kind));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt, index));
}
int FieldCodec<std::int64_t>::bind(sqlite3_stmt* stmt, int index, const std::int64_t& value) {
  return sqlite3_bind_int64(stmt, index, value);
}

DbResult<bool> FieldCodec<bool>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_INTEGER, kind));
  // Any nonzero integer reads as true, so 2 and -1 are accepted although bind writes only 1 or 0.
  return sqlite3_column_int64(stmt, index) != 0;
}
int FieldCodec<bool>::bind(sqlite3_stmt* stmt, int index, const bool& value) {
  return sqlite3_bind_int(stmt, index, value ? 1 : 0);
}

// --- double and decimal

DbResult<double> FieldCodec<double>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  // An INTEGER is not widened: a column that yields 5 instead of 5.0 gives the type-mismatch
  // error.
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_FLOAT, kind));
  return sqlite3_column_double(stmt, index);
}
int FieldCodec<double>::bind(sqlite3_stmt* stmt, int index, const double& value) {
  return sqlite3_bind_double(stmt, index, value);
}

DbResult<Decimal> FieldCodec<Decimal>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  DORVANT_TRY(expect_class(stmt, index, column, SQLITE_FLOAT, kind));
  const double d = sqlite3_column_double(stmt, index);
  auto dec = decimal_from_real(d);
  // This error carries the number that could not be converted, not the column name.
  if (!dec) return std::unexpected(conversion_error(d));
  return std::move(*dec);
}
int FieldCodec<Decimal>::bind(sqlite3_stmt* stmt, int index, const Decimal& value) {
  // The text is a temporary that ends with this statement, hence the copy. It reads back through
  // decode only if the column yields it as REAL, as a column with REAL affinity does for numeric
  // text.
  return bind_text(stmt, index, decimal_to_text(value), true);
}

// --- date-time

DbResult<DateTime> FieldCodec<DateTime>::decode(sqlite3_stmt* stmt, int index, std::string_view column) {
  // Saved up front because the storage class chooses the reading, and the error path below may
  // convert the value to text.
  const int type = sqlite3_column_type(stmt, index);
  std::optional<DateTime> t;
  switch (type) {
    case SQLITE_TEXT:
      t = datetime_from_text(column_text(stmt, index));
      break;
    case SQLITE_INTEGER:
      t = datetime_from_unix_seconds(sqlite3_column_int64(stmt, index));
      break;
    case SQLITE_FLOAT:
      t = datetime_from_julian_day(sqlite3_column_double(stmt, index));
      break;
    default:
      return std::unexpected(type_mismatch_error(column, field_sql_type(kind), storage_class_name(type)));
  }
  if (t) return *t;
  // Reached when the class was acceptable but the value gave no date-time. For a number,
  // column_text makes SQLite render it as text for the message, which is harmless only because the
  // numeric reading is already done.
  return std::unexpected(decode_error(column, "invalid datetime: " + std::string(column_text(stmt, index))));
}
int FieldCodec<DateTime>::bind(sqlite3_stmt* stmt, int index, const DateTime& value) {
  return bind_text(stmt, index, datetime_to_text(value), true);
}

}  // namespace dorvant::database
