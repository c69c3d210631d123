#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dorvant::migration {

// A value bound to a statement or read from a row. std::monostate is NULL;
// a bool binds as the integer 0 or 1.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, bool>;

// One result row, its values addressed by position or by column name.
struct Row {
  std::vector<std::string> names;
  std::vector<SqlValue> values;

  const SqlValue* find(std::string_view column) const;
};

// Reads of a row value in the forms the migrations need; nullopt when the
// value is absent or of another storage class.
std::optional<std::string> as_text(const SqlValue* value);
std::optional<std::int64_t> as_int64(const SqlValue* value);
std::optional<std::int32_t> as_int32(const SqlValue* value);

}  // namespace dorvant::migration
