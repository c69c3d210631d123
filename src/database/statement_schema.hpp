#pragma once
// What the statement layer knows of a table: its name, its columns in declared order with
// their kinds and column definitions, and its key. Identifiers are checked against it.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "database/statement_value.hpp"

namespace dorvant::database {

// Declared column types.
enum class DeclType : std::uint8_t {
  Text,          // text without a length
  LongText,      // long text
  TinyInteger,   // 8-bit integer
  TinyUnsigned,  // unsigned 8-bit integer
  Integer,       // 32-bit integer
  BigInteger,    // 64-bit integer
  Double,
  Decimal,      // decimal without precision
  TimestampTz,  // date-time with time zone
  Boolean,
};

// The column definition: declared type and flags.
struct ColumnDef {
  DeclType type = DeclType::Text;
  bool nullable = false;
  bool unique = false;
  bool indexed = false;

  constexpr bool operator==(const ColumnDef&) const = default;
};

struct ColumnInfo {
  std::string_view name;
  ValueKind kind = ValueKind::Text;
  ColumnDef def;
};

struct TableInfo {
  std::string_view name;
  std::span<const ColumnInfo> columns;
  std::span<const std::size_t> key;  // positions of the key columns, in key order
  bool auto_increment = false;

  // Position of a column by exact name, or nothing.
  constexpr std::optional<std::size_t> find(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i].name == column) return i;
    return std::nullopt;
  }
};

}  // namespace dorvant::database
