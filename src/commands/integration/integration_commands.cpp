/*
 * Registers the accounting integration's commands, from settings and outbox to the runs over a
 * period. The handlers hold no state: each takes the store and the clock from the call's context
 * and passes them to one use case, and the reply envelope is the form of every row. The two period
 * runs also get a progress sink, through which the windows follow the work while the call is still
 * going on.
 */
#include "commands/integration/integration_commands.hpp"

#include "commands/command.hpp"
#include "records/integration_records.hpp"
#include "shared/types/json_kinds.hpp"
#include "usecases/integration/integration_usecases.hpp"
#include "usecases/integration/reconciliation.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;

constexpr auto kEnvelope = commands::ReplyForm::Envelope;
constexpr auto kIntegrationPeer = Peer::IntegrationApi;  // the rows that ask the receiver

// Built anew for each call from the context's clock, so no sender state is carried from one
// command to the next.
usecases::SenderEnv command_sender_env(const Ctx& c) { return usecases::SenderEnv{c.clock()}; }

// Sends each step of a run to every window as "integration-progress"; a failed emission is
// ignored by the shell.
usecases::ProgressSink progress_sink(const Ctx& c, std::string op) {
  // Captures the application by reference and the operation name by value, not the context. The
  // sink therefore does not depend on the context object, but it must not outlive the application.
  return [&app = c.app(), op = std::move(op)](const usecases::PeriodProgress& p) {
    // Filled by position, so the order must match the record's fields; swapping two counts such as
    // missing and extra could pass unnoticed and show wrong figures. The name is copied, not
    // moved, because the sink is called once per step and needs it again.
    const records::IntegrationProgress payload{op,        p.done,     p.total, p.day,     p.matched,
                                               p.missing, p.mismatch, p.extra, p.enqueued};
    app.emit(records::kIntegrationProgressEvent, types::write_json(payload));
  };
}

}  // namespace

void register_integration_commands(commands::Router& router) {
  // One access level for every row below, so a change here changes them all.
  const auto access = station::kAdministratorOrManager;
  command(router, {.name = "integration_get_settings", .access = access, .audit = kNoAudit, .form = kEnvelope},
          [](const Ctx& c) { return usecases::settings_view(c.store()); });
  command<records::SaveIntegrationSettingsDTO>(
      router, {.name = "integration_save_settings", .access = access, .audit = kAuditData, .form = kEnvelope},
      [](const Ctx& c, const records::SaveIntegrationSettingsDTO& dto) -> Result<records::IntegrationSettingsView> {
        // A failed save returns here and no view is built. After a good one the view is read back
        // from the store, so the caller sees what is now stored and not an echo of its own
        // request.
        DORVANT_TRY(usecases::save_integration_settings(c.store(), dto, c.clock()));
        return usecases::settings_view(c.store());
      });
  command<records::IntegrationPingDTO>(router,
                                       {.name = "integration_check_connection",
                                        .access = access,
                                        .audit = kAuditData,
                                        .form = kEnvelope,
                                        .peer = kIntegrationPeer},
                                       [](const Ctx& c, const records::IntegrationPingDTO& dto) {
                                         return usecases::check_integration_connection(c.store(), dto, c.clock());
                                       });
  command<records::IntegrationOutboxQueryDTO>(
      router, {.name = "integration_list_outbox", .access = access, .audit = kNoAudit, .form = kEnvelope},
      [](const Ctx& c, const records::IntegrationOutboxQueryDTO& query) {
        return usecases::list_outbox(c.store(), query);
      });
  command<records::IntegrationRowIdDTO>(
      router, {.name = "integration_get_outbox_row", .access = access, .audit = kNoAudit, .form = kEnvelope},
      [](const Ctx& c, const records::IntegrationRowIdDTO& dto) {
        // Gets the sender's environment although it only shows a row; it names no peer, as the row
        // does not ask the receiver.
        return usecases::outbox_row_detail(c.store(), dto.id, command_sender_env(c));
      });
  command<records::IntegrationRowIdDTO>(
      router, {.name = "integration_retry_row", .access = access, .audit = kAuditData, .form = kEnvelope},
      [](const Ctx& c, const records::IntegrationRowIdDTO& dto) {
        return usecases::retry_outbox_row_and_resume(c.store(), dto.id, c.clock().now_utc());
      });
  // The clock is read once for the whole batch, so the use case works with a single time however
  // many rows it retries.
  command(router, {.name = "integration_retry_failed", .access = access, .audit = kAuditData, .form = kEnvelope},
          [](const Ctx& c) { return usecases::retry_failed_rows_and_resume(c.store(), c.clock().now_utc()); });
  command<records::IntegrationPeriodDTO>(router,
                                         {.name = "integration_resync",
                                          .access = access,
                                          .audit = kAuditData,
                                          .form = kEnvelope,
                                          .peer = kIntegrationPeer},
                                         [](const Ctx& c, const records::IntegrationPeriodDTO& dto) {
                                           // The bounds go in as from, then to. The "resync" label
                                           // travels in each progress event, so a window can tell
                                           // this run from a reconciliation.
                                           return usecases::resync_period(c.store(), command_sender_env(c), dto.from,
                                                                          dto.to, progress_sink(c, "resync"));
                                         });
  command<records::IntegrationPeriodDTO>(router,
                                         {.name = "integration_reconcile",
                                          .access = access,
                                          .audit = kAuditData,
                                          .form = kEnvelope,
                                          .peer = kIntegrationPeer},
                                         [](const Ctx& c, const records::IntegrationPeriodDTO& dto) {
                                           // The apply flag is used twice: true sets the fix
                                           // option and labels the events "fix", false only
                                           // compares and labels them "reconcile". Keep both uses
                                           // together, or the windows would announce the wrong
                                           // kind of run. The start_cutoff option is always false
                                           // here and cannot be set by the caller.
                                           return usecases::reconcile_period(
                                               c.store(), command_sender_env(c), dto.from, dto.to,
                                               usecases::ReconcileOptions{.fix = dto.apply, .start_cutoff = false},
                                               progress_sink(c, dto.apply ? "fix" : "reconcile"));
                                         });
}

}  // namespace dorvant::commands
