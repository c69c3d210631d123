#include "records/user_records.hpp"

namespace dorvant::records {

std::string shift_data_text(const std::vector<ShiftData>& list) { return types::write_json(list); }

std::string shift_data_text(const std::optional<std::vector<ShiftData>>& list) { return types::write_json(list); }

std::optional<std::vector<ShiftData>> read_shift_data_text(std::string_view text) {
  auto list = types::read_json_text<std::vector<ShiftData>>(text);
  if (!list) return std::nullopt;
  return std::move(*list);
}

}  // namespace dorvant::records
