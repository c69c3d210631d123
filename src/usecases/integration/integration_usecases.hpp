#pragma once
// The bodies of the integration commands: the settings view and its save, the connection check,
// the outbox list, one row with its event, and the retries. The password never leaves the core
// (the view says only `has_password`); the token is given back to the receiver when the account
// changes or the integration is switched off.
//
//   auto view = DORVANT_TRY(settings_view(store));
//   DORVANT_TRY(save_integration_settings(store, dto, clock));

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/data_store.hpp"
#include "peers/integration/integration_client.hpp"
#include "records/integration_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "usecases/integration/sender.hpp"

namespace dorvant::usecases {

// The saved settings before they are merged with the row.
struct IntegrationSettingsInput {
  bool enabled = false;
  std::string base_url;
  std::string username;
  std::optional<std::string> password;  // none when absent or empty
  std::vector<std::string> doc_types;
  std::optional<types::UtcTime> start_at;  // the local midnight that begins `start_date`
};
// The address sent back as the settings showed it, its password masked, is the stored one
// (`stored_base_url`, its password in it).
IntegrationSettingsInput settings_input_from_dto(const records::SaveIntegrationSettingsDTO& dto,
                                                 std::string_view stored_base_url);

// The password typed into the address shows masked (types::url_for_display).
[[nodiscard]] types::Result<records::IntegrationSettingsView> settings_view(const database::DataStore& store);
[[nodiscard]] types::Result<void> save_integration_settings(const database::DataStore& store,
                                                            const records::SaveIntegrationSettingsDTO& dto,
                                                            const types::Clock& clock);
// Without a password the stored one stays for the same address and user only: a new address or
// user clears it, to be typed again.
[[nodiscard]] types::Result<void> save_settings_row(const database::DataStore& store,
                                                    const IntegrationSettingsInput& input, types::UtcTime now);

// A failure of the receiver is a result record (stage "ping" or "login"), not an error.
[[nodiscard]] types::Result<records::CheckConnectionResult> check_integration_connection(
    const database::DataStore& store, const records::IntegrationPingDTO& dto, const types::Clock& clock);
records::CheckConnectionResult integration_error_code(std::string stage, const integration::IntegrationError& error,
                                                      std::vector<std::string> capabilities,
                                                      std::optional<std::string> server_time);

// Gives a token back; a failure is only a warning.
void logout_quietly(const integration::IntegrationClient& client, const std::string& token);

// Page numbers from 1 (0 counts as 1), size 0 counts as 1; a page beyond reach is empty.
[[nodiscard]] types::Result<records::OutboxPage> list_outbox(const database::DataStore& store,
                                                             const records::IntegrationOutboxQueryDTO& query);
[[nodiscard]] types::Result<records::OutboxRowDetail> outbox_row_detail(const database::DataStore& store,
                                                                        std::int32_t id, const SenderEnv& env);

// Puts failed rows back in the queue and lifts the pause (one row: only when it was requeued).
[[nodiscard]] types::Result<bool> retry_outbox_row_and_resume(const database::DataStore& store, std::int32_t id,
                                                              types::UtcTime now);
[[nodiscard]] types::Result<std::uint64_t> retry_failed_rows_and_resume(const database::DataStore& store,
                                                                        types::UtcTime now);

}  // namespace dorvant::usecases
