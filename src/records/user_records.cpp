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

// Each record of user_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::UserEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftDispenserData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftData);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftEntity);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftCloseBlocker);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::LoginDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ChangePasswordDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CreateUserDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::UpdateUserDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::ShiftDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::DateTimeDTO);
