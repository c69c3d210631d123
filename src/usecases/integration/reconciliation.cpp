#include "usecases/integration/reconciliation.hpp"

#include <algorithm>
#include <set>

#include "repositories/integration/document_snapshot_repository.hpp"
#include "repositories/integration/document_source_repository.hpp"
#include "repositories/integration/outbox_repository.hpp"
#include "repositories/settings/device_config_repository.hpp"
#include "shared/types/json_kinds.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_local.hpp"
#include "shared/types/time_parse.hpp"
#include "usecases/integration/integration_hooks.hpp"
#include "usecases/integration/order_document.hpp"

namespace dorvant::usecases {

namespace {

namespace repo = repositories;
using integration::IntegrationError;
using repo::IntegrationEventType;

constexpr auto kBackfillWindow = std::chrono::seconds(2'160'000);  // 25 days
constexpr auto kReconcileInterval = std::chrono::seconds(86'400);

types::Result<std::vector<types::DayWindow>> period_days(types::CalendarDate from, types::CalendarDate to) {
  auto days = types::split_period_into_days(from, to);
  if (!days) return std::unexpected(types::AppError::Validation(days.error()));
  return std::move(*days);
}

void report(const ProgressSink& progress, const PeriodProgress& state) {
  if (progress) progress(state);
}

// The reconcile call under the sender's token: one fresh login after a rejected token.
SenderResult<records::ReconcileResponse> reconcile_with_token(SenderContext& ctx, const database::DataStore& store,
                                                              const records::ReconcileRequest& request,
                                                              const SenderEnv& env) {
  auto token = ensure_token(ctx, store, false, env);
  if (!token) return std::unexpected(std::move(token.error()));
  auto answer = integration::reconcile_receiver(ctx.client, *token, request);
  if (answer) return std::move(*answer);
  if (answer.error().kind != IntegrationError::Kind::TokenRejected)
    return std::unexpected(SenderError::of_client(std::move(answer.error())));
  if (auto dropped = drop_token(ctx, store); !dropped) return std::unexpected(std::move(dropped.error()));
  auto fresh = authenticate_sender(ctx, store, false, env);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  auto again = integration::reconcile_receiver(ctx.client, *fresh, request);
  if (again) return std::move(*again);
  if (again.error().kind != IntegrationError::Kind::TokenRejected)
    return std::unexpected(SenderError::of_client(std::move(again.error())));
  if (auto dropped = drop_token(ctx, store); !dropped) return std::unexpected(std::move(dropped.error()));
  return std::unexpected(SenderError::token_rejected());
}

bool method_not_supported(const SenderError& error) {
  return error.kind == SenderError::Kind::Client && error.client.kind == IntegrationError::Kind::MethodNotSupported;
}

// Emits the shift events that never reached the outbox; how many emits succeeded.
types::Result<std::uint64_t> backfill_shift_events(const database::DataStore& store, const SenderEnv& env) {
  const auto now = env.clock.now_utc();
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  if (!settings.enabled) return std::uint64_t{0};
  const auto row = DORVANT_TRY(repo::load_or_create_settings_row(store));
  const bool first = !row.shifts_backfilled_at.has_value();
  const auto window_start = now - kBackfillWindow;
  const auto config = DORVANT_TRY(repo::load_device_config(store));
  std::vector<std::string> ids{config.device_uuid};
  if (config.device_id) ids.push_back(*config.device_id);
  std::vector<entity::shifts::Model> shifts;
  {
    auto lease = DORVANT_TRY(store.acquire());
    shifts = DORVANT_TRY(repo::live_shifts_of(database::Conn(lease.db()), ids));
  }
  const auto keys = DORVANT_TRY(repo::shift_event_keys(store));
  const std::string opened(repo::event_text(IntegrationEventType::ShiftOpened));
  const std::string closed(repo::event_text(IntegrationEventType::ShiftClosed));
  std::uint64_t emitted = 0;
  for (const auto& shift : shifts) {
    const auto time = shift.d_close ? *shift.d_close : shift.d_open;
    if (!first && time < window_start) continue;
    if (shift.d_close) {
      if (keys.contains({shift.id, closed})) continue;
      DORVANT_TRY(emit_integration_shift_event(store, shift.id, true, env.clock.now_utc()));
    } else {
      if (keys.contains({shift.id, opened}) || keys.contains({shift.id, closed})) continue;
      DORVANT_TRY(emit_integration_shift_event(store, shift.id, false, env.clock.now_utc()));
    }
    ++emitted;
  }
  if (first) {
    DORVANT_TRY(repo::load_or_create_settings_row(store));
    DORVANT_TRY(repo::mark_shifts_backfilled(store, types::rfc3339_utc(env.clock.now_utc())));
  }
  return emitted;
}

}  // namespace

types::Result<void> resync_document(const database::DataStore& store, types::UtcTime start, types::UtcTime end,
                                    bool start_cutoff, const SenderEnv& env) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  std::vector<entity::orders::Model> orders;
  {
    auto lease = DORVANT_TRY(store.acquire());
    orders = DORVANT_TRY(repo::orders_moved_between(database::Conn(lease.db()), start, end));
  }
  for (const auto& order : orders) {
    const auto snapshot = DORVANT_TRY(repo::find_document_snapshot(store, order.id));
    const auto now = env.clock.now_utc();
    if (snapshot) {
      DORVANT_TRY(rebuild_document_snapshot(store, *snapshot, env));
      if (!snapshot->deleted && order.deleted_at)
        DORVANT_TRY(repo::set_snapshot_status(store, order.id, types::row_time_or_now(order.deleted_at, now), now));
      continue;
    }
    if (!DORVANT_TRY(document_hook_applies(store, order, settings, start_cutoff))) continue;
    const auto document = DORVANT_TRY(build_order_document(store, order.id));
    if (order.deleted_at) {
      DORVANT_TRY(
          repo::save_resync_snapshot(store, document, true, types::row_time_or_now(order.deleted_at, now), now));
    } else {
      DORVANT_TRY(repo::save_resync_snapshot(store, document, false, std::nullopt, now));
    }
  }
  return {};
}

types::Result<std::uint64_t> resync_period(const database::DataStore& store, const SenderEnv& env,
                                           types::CalendarDate from, types::CalendarDate to,
                                           const ProgressSink& progress) {
  const auto days = DORVANT_TRY(period_days(from, to));
  PeriodProgress state;
  state.total = days.size();
  report(progress, state);
  for (std::size_t i = 0; i < days.size(); ++i) {
    DORVANT_TRY(resync_document(store, days[i].start, days[i].end, false, env));
    const auto snapshots = DORVANT_TRY(repo::list_period_snapshots(store, days[i].start, days[i].end));
    for (const auto& snapshot : snapshots) {
      const bool void_document = repo::snapshot_is_void(snapshot);
      const bool queued = DORVANT_TRY(repo::insert_outbox_row(
          store, snapshot.document_id,
          void_document ? IntegrationEventType::DocumentCancelled : IntegrationEventType::DocumentPosted, std::nullopt,
          !void_document, env.clock.now_utc()));
      if (queued) ++state.enqueued;
    }
    ++state.done;
    state.day = types::CalendarDate::from_days_since_epoch(from.days_since_epoch() + static_cast<std::int64_t>(i));
    report(progress, state);
  }
  return state.enqueued;
}

types::Result<records::ReconcileSummary> reconcile_period(const database::DataStore& store, const SenderEnv& env,
                                                          types::CalendarDate from, types::CalendarDate to,
                                                          ReconcileOptions options, const ProgressSink& progress) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  auto client = sender_client(settings, env);
  if (!client) return std::unexpected(types::AppError::General(integration::integration_error_text(client.error())));
  // Its login is for the account read here: the settings saved meanwhile, none is made or kept.
  SenderContext ctx{std::move(*client), DORVANT_TRY(build_event_source(store)), std::nullopt, account_of(settings)};
  auto ping = integration::ping_receiver(ctx.client);
  if (!ping) return std::unexpected(apply_sender_failure(store, SenderError::of_client(std::move(ping.error())), env));
  const bool supported =
      std::find(ping->capabilities.begin(), ping->capabilities.end(), "reconcile") != ping->capabilities.end();
  ctx.token = settings.access_token;

  records::ReconcileSummary summary;
  summary.unsupported = !supported;
  std::vector<types::DayWindow> days;
  if (supported) days = DORVANT_TRY(period_days(from, to));
  PeriodProgress state;
  state.total = days.size();
  report(progress, state);
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto& day = days[i];
    DORVANT_TRY(resync_document(store, day.start, day.end, options.start_cutoff, env));
    const auto snapshots = DORVANT_TRY(repo::list_period_snapshots(store, day.start, day.end));
    records::ReconcileRequest request;
    request.source = ctx.source;
    request.period = records::ReconcilePeriod{types::local_rfc3339(day.start), types::local_rfc3339(day.end)};
    repo::snapshot_reconcile_status(snapshots, request.documents);
    auto answer = reconcile_with_token(ctx, store, request, env);
    if (!answer) {
      if (method_not_supported(answer.error())) {
        summary.unsupported = true;
        break;
      }
      return std::unexpected(apply_sender_failure(store, std::move(answer.error()), env));
    }
    std::set<std::string> differing(answer->missing.begin(), answer->missing.end());
    differing.insert(answer->mismatch.begin(), answer->mismatch.end());
    for (const auto& snapshot : snapshots)
      if (!differing.contains(snapshot.document_id)) ++summary.matched;

    std::vector<repo::DocumentSnapshot> collected;
    for (const auto* ids : {&answer->missing, &answer->mismatch}) {
      for (const auto& id : *ids) {
        const auto found = std::find_if(snapshots.begin(), snapshots.end(),
                                        [&id](const repo::DocumentSnapshot& s) { return s.document_id == id; });
        if (found != snapshots.end()) collected.push_back(*found);
      }
    }
    for (const auto& id : answer->extra) {
      if (auto known = DORVANT_TRY(repo::find_document_snapshot(store, id))) {
        collected.push_back(std::move(*known));
      } else {
        summary.unknown_extra.push_back(id);
      }
    }
    if (options.fix) {
      for (const auto& snapshot : collected) {
        const bool void_document = repo::snapshot_is_void(snapshot);
        const bool added = DORVANT_TRY(repo::insert_outbox_row(
            store, snapshot.document_id,
            void_document ? IntegrationEventType::DocumentCancelled : IntegrationEventType::DocumentPosted,
            std::nullopt, !void_document, env.clock.now_utc()));
        if (added) ++summary.enqueued;
      }
    }
    summary.missing.insert(summary.missing.end(), answer->missing.begin(), answer->missing.end());
    summary.mismatch.insert(summary.mismatch.end(), answer->mismatch.begin(), answer->mismatch.end());
    summary.extra.insert(summary.extra.end(), answer->extra.begin(), answer->extra.end());
    state.done = i + 1;
    state.day = types::CalendarDate::from_days_since_epoch(from.days_since_epoch() + static_cast<std::int64_t>(i));
    state.matched = summary.matched;
    state.missing = summary.missing.size();
    state.mismatch = summary.mismatch.size();
    state.extra = summary.extra.size();
    state.enqueued = summary.enqueued;
    report(progress, state);
  }
  if (options.fix) summary.shifts_enqueued = DORVANT_TRY(backfill_shift_events(store, env));
  repo::IntegrationSettingsPatch stored;
  stored.last_reconcile_at = repo::SettingsText(types::rfc3339_utc(env.clock.now_utc()));
  stored.last_reconcile_summary = repo::SettingsText(types::write_json(summary));
  DORVANT_TRY(repo::update_integration_settings(store, stored));
  return summary;
}

types::Result<std::optional<records::ReconcileSummary>> auto_reconcile(const database::DataStore& store,
                                                                       const types::Clock& clock,
                                                                       const std::atomic<bool>* cancel) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  if (!settings.enabled || settings.paused_reason) return std::optional<records::ReconcileSummary>();
  const auto today = types::local_date(clock.now_utc());
  const auto first = types::CalendarDate::from_days_since_epoch(today.days_since_epoch() - 2);
  if (!first) return std::unexpected(types::AppError::Validation("дата в пределах"));
  const SenderEnv env{clock, std::chrono::seconds(30), cancel};
  auto summary = DORVANT_TRY(reconcile_period(store, env, *first, today, {.fix = true, .start_cutoff = true}, {}));
  return std::optional(std::move(summary));
}

types::Result<std::optional<records::ReconcileSummary>> auto_reconcile_if_due(const database::DataStore& store,
                                                                              const SenderEnv& env,
                                                                              types::UtcTime check_time) {
  const auto settings = DORVANT_TRY(repo::load_integration_settings(store));
  if (settings.last_reconcile_at) {
    if (const auto last = types::parse_rfc3339(*settings.last_reconcile_at);
        last && check_time - *last < kReconcileInterval)
      return std::optional<records::ReconcileSummary>();
  }
  return auto_reconcile(store, env.clock, env.cancel);
}

}  // namespace dorvant::usecases
