#include "usecases/integration/integration_usecases.hpp"

#include <limits>

#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/integration_settings_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/url_text.hpp"
#include "usecases/integration/integration_hooks.hpp"
#include "usecases/integration/order_document.hpp"
#include "usecases/integration/sender_rules.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;
using integration::IntegrationError;

constexpr std::uint64_t kLargestRowCount = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

records::OutboxRowView row_view(repo::OutboxRow row) {
  records::OutboxRowView view;
  view.id = row.id;
  view.document_id = std::move(row.document_id);
  view.event = std::move(row.event);
  view.status = std::move(row.status);
  view.attempts = row.attempts;
  view.next_attempt_at = std::move(row.next_attempt_at);
  view.last_error = std::move(row.last_error);
  view.response_status = row.response_status;
  view.created_at = std::move(row.created_at);
  view.sent_at = std::move(row.sent_at);
  return view;
}

// The address a form sent back: the stored one (its password in it) when it is that address as
// the settings showed it, its password masked.
std::string sent_back_base_url(std::string_view sent, std::string_view stored) {
  return types::url_sent_back(normalized_base_url(sent), stored) == stored ? std::string(stored) : std::string(sent);
}

types::Result<void> lift_pause(const database::DataStore& store) {
  repo::IntegrationSettingsPatch patch;
  patch.paused_reason = repo::SettingsText(std::nullopt);
  return repo::update_integration_settings(store, patch);
}

}  // namespace

IntegrationSettingsInput settings_input_from_dto(const records::SaveIntegrationSettingsDTO& dto,
                                                 std::string_view stored_base_url) {
  IntegrationSettingsInput input;
  input.enabled = dto.enabled;
  input.base_url = sent_back_base_url(dto.base_url, stored_base_url);
  input.username = dto.username;
  input.password = records::new_integration_password(dto);
  input.doc_types = dto.doc_types;
  if (dto.start_date) input.start_at = types::local_midnight_utc(*dto.start_date);
  return input;
}

types::Result<records::IntegrationSettingsView> settings_view(const database::DataStore& store) {
  auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  records::IntegrationSettingsView view;
  view.queue.pending = DORVANT_TRY(repo::count_outbox_rows(store, repo::kOutboxPending));
  view.queue.rejected = DORVANT_TRY(repo::count_outbox_rows(store, repo::kOutboxRejected));
  view.queue.error = DORVANT_TRY(repo::count_outbox_rows(store, repo::kOutboxError));
  view.enabled = settings.enabled;
  view.base_url = types::url_for_display(settings.base_url);
  view.username = std::move(settings.username);
  view.has_password = !settings.password.empty();
  view.doc_types = std::move(settings.doc_types);
  if (settings.start_at) view.start_at = types::rfc3339_utc(*settings.start_at);
  view.paused_reason = std::move(settings.paused_reason);
  view.last_success_at = std::move(settings.last_success_at);
  view.last_error = std::move(settings.last_error);
  view.last_error_at = std::move(settings.last_error_at);
  view.last_reconcile_at = std::move(settings.last_reconcile_at);
  if (settings.last_reconcile_summary) {
    if (auto summary = types::read_json_value<records::ReconcileSummary>(*settings.last_reconcile_summary))
      view.last_reconcile_summary = std::move(*summary);
  }
  return view;
}

void logout_quietly(const integration::IntegrationClient& client, const std::string& token) {
  if (auto done = integration::logout_receiver(client, token); !done)
    usecases_logger("dorvant_lib::integration::dto")
        ->warn("integration: logout не прошёл: {}", integration::integration_error_text(done.error()));
}

types::Result<void> save_integration_settings(const database::DataStore& store,
                                              const records::SaveIntegrationSettingsDTO& dto,
                                              const types::Clock& clock) {
  const auto current = DORVANT_TRY(repo::load_integration_settings(store));
  const auto input = settings_input_from_dto(dto, current.base_url);
  const bool changed = normalized_base_url(input.base_url) != current.base_url ||
                       trimmed_user_name(input.username) != current.username ||
                       (input.password && *input.password != current.password);
  if (current.access_token && (changed || !input.enabled)) {
    auto source = build_event_source(store);
    auto client = integration::new_integration_client(current.base_url, current.username, current.password);
    if (client)
      client = integration::with_timeouts(std::move(*client), std::chrono::seconds(5), std::chrono::seconds(10));
    if (client) {
      auto logout_client =
          source ? integration::with_device_id(std::move(*client), source->device.id) : std::move(*client);
      logout_quietly(logout_client, *current.access_token);
    }
    DORVANT_TRY(repo::store_access_token(store, std::nullopt, std::nullopt));
  }
  const auto now = clock.now_utc();
  DORVANT_TRY(save_settings_row(store, input, now));
  // The tab says that the documents posted since the start are sent: the hooks queue a document
  // only at its close, so those closed before this save (while the integration was off, or before
  // the start moved back) are queued here.
  const auto saved = DORVANT_TRY(repo::load_integration_settings(store));
  if (saved.enabled && saved.start_at) DORVANT_TRY(queue_posted_since(store, *saved.start_at, now));
  return {};
}

types::Result<void> save_settings_row(const database::DataStore& store, const IntegrationSettingsInput& input,
                                      types::UtcTime now) {
  const auto row = DORVANT_TRY(repo::load_or_create_settings_row(store));
  repo::SettingsRowWrite write;
  write.enabled = input.enabled;
  write.base_url = normalized_base_url(input.base_url);
  write.username = trimmed_user_name(input.username);
  const bool moved = write.base_url != repo::opened_base_url(store, row) || write.username != row.username;
  bool changed = moved;
  if (input.password) {
    if (repo::decrypt_if_keystore(store, row.password_enc) != *input.password) changed = true;
    write.password_enc = DORVANT_TRY(repo::encrypt_if_keystore(store, *input.password));
  } else if (moved) {
    // The stored password belongs to the address and user it was typed for: another account
    // has none until it is typed again.
    write.password_enc = std::string();
  }
  write.clear_token = changed;
  write.doc_types_json = types::write_json(input.doc_types);
  if (input.start_at) {
    write.start_at = types::rfc3339_utc(*input.start_at);
  } else if (input.enabled && !row.start_at) {
    write.start_at = types::rfc3339_utc(now);
  }
  write.updated_at = types::rfc3339_utc(now);
  return repo::write_settings_row(store, write);
}

records::CheckConnectionResult integration_error_code(std::string stage, const IntegrationError& error,
                                                      std::vector<std::string> capabilities,
                                                      std::optional<std::string> server_time) {
  records::CheckConnectionResult out;
  switch (error.kind) {
    case IntegrationError::Kind::Transport:
      out.code = error.server_error ? "server_error" : "network";
      break;
    case IntegrationError::Kind::Http:
      out.code = error.http_kind == integration::HttpErrorKind::Auth && stage == "login"
                     ? std::string("invalid_credentials")
                     : std::string(integration::http_error_kind_text(error.http_kind));
      break;
    case IntegrationError::Kind::BadRequest:
      out.code = "bad_request";
      break;
    case IntegrationError::Kind::MethodNotSupported:
      out.code = "not_found";
      break;
    case IntegrationError::Kind::TokenRejected:
      out.code = "token_rejected";
      break;
    case IntegrationError::Kind::TooLarge:
      out.code = "too_large";
      break;
    case IntegrationError::Kind::Incompatible:
      out.code = "incompatible";
      break;
  }
  out.stage = std::move(stage);
  out.message = integration::integration_error_text(error);
  out.server_time = std::move(server_time);
  out.capabilities = std::move(capabilities);
  return out;
}

types::Result<records::CheckConnectionResult> check_integration_connection(const database::DataStore& store,
                                                                           const records::IntegrationPingDTO& dto,
                                                                           const types::Clock& clock) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  const auto base_url = sent_back_base_url(dto.base_url, settings.base_url);
  const bool same_account =
      normalized_base_url(base_url) == settings.base_url && trimmed_user_name(dto.username) == settings.username;
  std::string password;
  if (dto.password && !dto.password->empty()) {
    password = dto.password->text();
  } else if (same_account && !settings.password.empty()) {
    password = settings.password;
  }
  auto client = integration::new_integration_client(base_url, dto.username, password);
  if (!client) return integration_error_code("ping", client.error(), {}, std::nullopt);
  auto ping = integration::ping_receiver(*client);
  if (!ping) return integration_error_code("ping", ping.error(), {}, std::nullopt);
  const auto source = DORVANT_TRY(build_event_source(store));
  auto login = integration::login_receiver(*client, source);
  if (!login) return integration_error_code("login", login.error(), ping->capabilities, ping->server_time);
  const auto expiry = token_expiry_text(*login, clock.now_utc());
  const bool same = same_account && password == settings.password;
  const auto logout_client = integration::with_device_id(*client, source.device.id);
  if (same) {
    if (settings.access_token && *settings.access_token != login->access_token)
      logout_quietly(logout_client, *settings.access_token);
    DORVANT_TRY(repo::store_access_token(store, login->access_token, expiry));
    DORVANT_TRY(lift_pause(store));
  } else {
    logout_quietly(logout_client, login->access_token);
  }
  return records::CheckConnectionResult{"ok", std::nullopt, "ok", ping->server_time, ping->capabilities, expiry};
}

types::Result<records::OutboxPage> list_outbox(const database::DataStore& store,
                                               const records::IntegrationOutboxQueryDTO& query) {
  const std::uint64_t size = std::min(query.per_page == 0 ? 1 : query.per_page, kLargestRowCount);
  const std::uint64_t index = query.page == 0 ? 0 : query.page - 1;
  const std::uint64_t offset = index > kLargestRowCount / size ? kLargestRowCount : size * index;
  auto listed = repo::list_outbox_rows(store, query.status, size, offset);
  // A row whose payload is not UTF-8 does not read: it is made readable (and, while pending, its
  // row's error) so the screen shows it.
  if (!listed && DORVANT_TRY(repo::quarantine_unreadable_payloads(store, std::string(kPayloadNotUtf8Text))) > 0)
    listed = repo::list_outbox_rows(store, query.status, size, offset);
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto page = std::move(*listed);
  records::OutboxPage out;
  out.total = page.total;
  out.rows.reserve(page.rows.size());
  for (auto& row : page.rows) out.rows.push_back(row_view(std::move(row)));
  return out;
}

types::Result<records::OutboxRowDetail> outbox_row_detail(const database::DataStore& store, std::int32_t id,
                                                          const SenderEnv& env) {
  auto row = DORVANT_TRY(repo::find_outbox_row(store, id));
  if (!row) return std::unexpected(types::AppError::RecordNotFound());
  records::OutboxRowDetail detail;
  if (auto envelope = DORVANT_TRY(build_event_envelope(store, *row, env))) {
    auto value = types::parse_json(types::write_json(*envelope));
    detail.payload = value ? pretty_json_text(*value) : types::write_json(*envelope);
  } else {
    const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, row->document_id));
    if (snapshot && row->event.starts_with("document.")) {
      detail.payload = snapshot->payload;
    } else {
      // A document row's own payload only records which content its id went out with.
      detail.payload = row->event.starts_with("document.") ? std::string("{}") : row->payload.value_or("{}");
    }
  }
  detail.response = row->response_body;
  detail.row = row_view(std::move(*row));
  return detail;
}

types::Result<bool> retry_outbox_row_and_resume(const database::DataStore& store, std::int32_t id, types::UtcTime now) {
  const bool requeued = DORVANT_TRY(repo::retry_outbox_row(store, id, now));
  if (requeued) DORVANT_TRY(lift_pause(store));
  return requeued;
}

types::Result<std::uint64_t> retry_failed_rows_and_resume(const database::DataStore& store, types::UtcTime now) {
  const auto count = DORVANT_TRY(repo::retry_failed_outbox_rows(store, now));
  DORVANT_TRY(lift_pause(store));
  return count;
}

}  // namespace dorvant::usecases
