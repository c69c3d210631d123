/*
 * Picks out a password worth storing; a missing or empty one yields nullopt.
 */
#include "domain/entities/integration_records.hpp"

namespace dorvant::entities {

std::optional<std::string> new_integration_password(const SaveIntegrationSettingsDTO& dto) {
  if (!dto.password || dto.password->empty()) return std::nullopt;
  return dto.password->text();
}

}  // namespace dorvant::entities
