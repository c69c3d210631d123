#pragma once
// Keeping the accounting system's copy in step with the till's: the day resync of the document
// snapshots, the resend of a period, and the reconciliation run, which compares each local day's
// snapshots with what the receiver holds and, in fix mode, queues what is missing or differs
// and the shift events that never reached the outbox.
//
//   auto summary = DORVANT_TRY(reconcile_period(store, env, from, to, {.fix = true}, progress));
//   auto queued = DORVANT_TRY(resync_period(store, env, from, to, progress));
//
// Progress is reported once before the first day and once after each day.

#include <cstdint>
#include <functional>
#include <optional>

#include "database/data_store.hpp"
#include "records/integration_api.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/clock.hpp"
#include "shared/types/time.hpp"
#include "usecases/integration/sender.hpp"

namespace dorvant::usecases {

struct PeriodProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint64_t matched = 0;
  std::uint64_t missing = 0;
  std::uint64_t mismatch = 0;
  std::uint64_t extra = 0;
  std::uint64_t enqueued = 0;
  std::optional<types::CalendarDate> day;
};
using ProgressSink = std::function<void(const PeriodProgress&)>;

struct ReconcileOptions {
  bool fix = false;           // queue what differs and back-fill the shift events
  bool start_cutoff = false;  // orders closed before `start_at` get no new snapshot
};

// Brings the snapshots of the orders closed in [start, end) in line with the orders.
[[nodiscard]] types::Result<void> resync_document(const database::DataStore& store, types::UtcTime start,
                                                  types::UtcTime end, bool start_cutoff, const SenderEnv& env);

// Resyncs each day of the period and queues every snapshot of it again ("document.cancelled"
// for a void one); the number of rows queued.
[[nodiscard]] types::Result<std::uint64_t> resync_period(const database::DataStore& store, const SenderEnv& env,
                                                         types::CalendarDate from, types::CalendarDate to,
                                                         const ProgressSink& progress);

[[nodiscard]] types::Result<records::ReconcileSummary> reconcile_period(const database::DataStore& store,
                                                                        const SenderEnv& env, types::CalendarDate from,
                                                                        types::CalendarDate to,
                                                                        ReconcileOptions options,
                                                                        const ProgressSink& progress);

// The last three local days in fix mode with the start cut-off; none while the integration is
// off or paused.
[[nodiscard]] types::Result<std::optional<records::ReconcileSummary>> auto_reconcile(
    const database::DataStore& store, const types::Clock& clock, const std::atomic<bool>* cancel = nullptr);
// The sender's daily turn: auto_reconcile when the last run is a day old (or unknown).
[[nodiscard]] types::Result<std::optional<records::ReconcileSummary>> auto_reconcile_if_due(
    const database::DataStore& store, const SenderEnv& env, types::UtcTime check_time);

}  // namespace dorvant::usecases
