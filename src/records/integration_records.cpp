#include "records/integration_records.hpp"

namespace dorvant::records {

std::optional<std::string> new_integration_password(const SaveIntegrationSettingsDTO& dto) {
  if (!dto.password || dto.password->empty()) return std::nullopt;
  return dto.password->text();
}

}  // namespace dorvant::records
