/*
 * Builds each error of the statement layer as a kind with its finished text. Errors of the query
 * kind go through one helper that adds the prefix once, and a type mismatch is first worded as a
 * decoding error, which then passes through that helper. The functions keep no state and copy what
 * they are given, so an error outlives the views it was made from.
 */
#include "database/statement_error.hpp"

#include <cstdio>

namespace dorvant::database {
namespace {

DbError query(std::string text) { return {DbErrorKind::Query, "Query Error: " + std::move(text)}; }

}  // namespace

std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

DbError missing_column_error(std::string_view column) {
  return query("no column found for name: " + std::string(column));
}

DbError null_value_error(std::string_view column) {
  return {DbErrorKind::Type, "Type Error: A null value was encountered while decoding " + quoted_for_message(column)};
}

DbError decode_error(std::string_view column, std::string_view reason) {
  return query("error occurred while decoding column " + quoted_for_message(column) + ": " + std::string(reason));
}

DbError type_mismatch_error(std::string_view column, std::string_view field_sql_type,
                            std::string_view stored_sql_type) {
  return decode_error(column, "mismatched types; field type " + std::string(field_sql_type) +
                                  " is not compatible with SQL type " + std::string(stored_sql_type));
}

// The %g form keeps six significant digits, so 0.1234567 reads 0.123457 in the message, and its
// longest output fits the buffer.
DbError conversion_error(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", value);
  return {DbErrorKind::Conversion, std::string("Conversion Error: cannot convert double ") + buf + " to decimal"};
}

DbError attribute_not_set_error(std::string_view column) {
  return {DbErrorKind::Attribute, "Attribute " + std::string(column) + " is NotSet"};
}

DbError value_type_error() { return {DbErrorKind::Type, "Type Error: Value type mismatch"}; }

DbError exec_error(std::string_view message) { return {DbErrorKind::Exec, "Execution Error: " + std::string(message)}; }

DbError last_insert_id_error() { return {DbErrorKind::Custom, "Failed to unpack last_insert_id"}; }

DbError inserted_item_not_found_error() {
  return {DbErrorKind::RecordNotFound, "RecordNotFound Error: Failed to find inserted item"};
}

DbError unknown_identifier_error(std::string_view table, std::string_view column) {
  return query("unknown column " + quoted_for_message(column) + " of table " + quoted_for_message(table));
}

DbError faulty_request_error(std::string_view what) { return query(std::string(what)); }

}  // namespace dorvant::database
