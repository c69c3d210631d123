#pragma once
// Argument records of the integration commands. The two that carry a password show it as
// Some("***") in their diagnostic form (None when absent) and never write it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/value_kinds.hpp"
#include "shared/types/record.hpp"

namespace dorvant::records {

struct SaveIntegrationSettingsDTO {
  bool enabled = false;
  std::string base_url;
  std::string username;
  std::optional<SecretText> password;  // none and the empty text keep the stored password
  std::vector<std::string> doc_types;
  std::optional<CalendarDate> start_date;
};
DORVANT_RECORD_FIELDS(SaveIntegrationSettingsDTO, DORVANT_FIELD(enabled), DORVANT_FIELD(base_url),
                      DORVANT_FIELD(username),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null(),
                      DORVANT_FIELD(doc_types), DORVANT_FIELD(start_date).with_default())

// The password to store: none when absent or empty.
std::optional<std::string> new_integration_password(const SaveIntegrationSettingsDTO& dto);

struct IntegrationPingDTO {
  std::string base_url;
  std::string username;
  std::optional<SecretText> password;
};
DORVANT_RECORD_FIELDS(IntegrationPingDTO, DORVANT_FIELD(base_url), DORVANT_FIELD(username),
                      DORVANT_FIELD(password).secret(types::SecretMask::Quoted).written_as_null())

struct IntegrationOutboxQueryDTO {
  std::optional<std::string> status;
  std::uint64_t page = 0;
  std::uint64_t per_page = 0;
};
DORVANT_RECORD(IntegrationOutboxQueryDTO, status, page, per_page)

struct IntegrationPeriodDTO {
  CalendarDate from;
  CalendarDate to;
  bool apply = false;
};
DORVANT_RECORD_FIELDS(IntegrationPeriodDTO, DORVANT_FIELD(from), DORVANT_FIELD(to), DORVANT_FIELD(apply).with_default())

struct IntegrationRowIdDTO {
  std::int32_t id = 0;
};
DORVANT_RECORD(IntegrationRowIdDTO, id)

}  // namespace dorvant::records
