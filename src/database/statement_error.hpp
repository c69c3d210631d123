#pragma once
// The error of the statement layer: what went wrong while building, running or decoding a
// statement, with the text the rest of the program shows for it.

#include <expected>
#include <type_traits>
#include <utility>
#include <string>
#include <string_view>

#include "shared/types/app_error.hpp"

namespace dorvant::database {

enum class DbErrorKind {
  Query,       // building or decoding failed ("Query Error: ...")
  Type,        // a value of the wrong kind ("Type Error: ...")
  Conversion,  // a REAL without a decimal form
  Attribute,   // a change-tracking slot not set
  Exec,        // the database refused the statement
  Connection,  // no usable connection
  RecordNotFound,
  Custom,  // a text of its own (kept as given)
};

struct DbError {
  DbErrorKind kind = DbErrorKind::Custom;
  std::string text;  // the full text, prefix included

  bool operator==(const DbError&) const = default;
};

template <class T>
using DbResult = std::expected<T, DbError>;

// The texts, one constructor each.
DbError missing_column_error(std::string_view column);
DbError null_value_error(std::string_view column);
DbError decode_error(std::string_view column, std::string_view reason);
DbError type_mismatch_error(std::string_view column, std::string_view field_sql_type, std::string_view stored_sql_type);
DbError conversion_error(double value);
DbError attribute_not_set_error(std::string_view column);
DbError value_type_error();
DbError exec_error(std::string_view message);
DbError last_insert_id_error();
DbError inserted_item_not_found_error();
DbError unknown_identifier_error(std::string_view table, std::string_view column);
DbError faulty_request_error(std::string_view what);

// The application's form of a statement-layer failure: `Database` with the error's text.
inline types::AppError to_app_error(const DbError& e) { return types::AppError::Database(e.text); }

template <class T>
[[nodiscard]] types::Result<T> to_result(DbResult<T> r) {
  if (!r) return std::unexpected(to_app_error(r.error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(*r);
}

// A text in double quotes, with the usual escapes for quote, backslash and control characters.
std::string quoted_for_message(std::string_view text);

}  // namespace dorvant::database
