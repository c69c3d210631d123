#include "migration/sql_value.hpp"

#include <limits>

namespace dorvant::migration {

const SqlValue* Row::find(std::string_view column) const {
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (names[i] == column) return &values[i];
  }
  return nullptr;
}

std::optional<std::string> as_text(const SqlValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return std::nullopt;
}

std::optional<std::int64_t> as_int64(const SqlValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(value)) return *number;
  if (const auto* flag = std::get_if<bool>(value)) return *flag ? 1 : 0;
  return std::nullopt;
}

std::optional<std::int32_t> as_int32(const SqlValue* value) {
  const auto wide = as_int64(value);
  if (!wide || *wide < std::numeric_limits<std::int32_t>::min() || *wide > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*wide);
}

}  // namespace dorvant::migration
