#include "records/integration_records.hpp"

namespace dorvant::records {

std::optional<std::string> new_integration_password(const SaveIntegrationSettingsDTO& dto) {
  if (!dto.password || dto.password->empty()) return std::nullopt;
  return dto.password->text();
}

}  // namespace dorvant::records

// Each record of integration_records.hpp: its codec compiled here once.
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::SaveIntegrationSettingsDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationPingDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationOutboxQueryDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationPeriodDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationRowIdDTO);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OutboxCounts);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationSettingsView);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::CheckConnectionResult);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OutboxRowView);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OutboxPage);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::OutboxRowDetail);
DORVANT_RECORD_CODEC_INSTANCE(dorvant::records::IntegrationProgress);
