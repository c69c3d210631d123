/*
 * Runs the outbox from one background thread: the constructor starts the loop, which keeps the
 * verdict writer, the read-ahead and the cycle state as its own locals. A cycle sends first, then
 * does whatever housekeeping is due, and its result decides between another cycle at once and a
 * timed wait. An error returned by a step is logged and the cycle carries on. Other threads reach
 * the loop only through the atomic stop flag and the mutex-guarded wake flag.
 */
#include "usecases/integration/sender_task.hpp"

#include "repositories/integration/outbox_repository.hpp"
#include "shared/types/time_format.hpp"
#include "usecases/integration/next_batch_reader.hpp"
#include "usecases/integration/reconciliation.hpp"
#include "usecases/integration/verdict_writer.hpp"
#include "usecases/usecases_log.hpp"

namespace dorvant::usecases {

namespace {

constexpr std::uint64_t kFullBatch = 100;
constexpr auto kCleanupInterval = std::chrono::seconds(86'400);
constexpr auto kJournalRetention = std::chrono::seconds(30 * 86'400);
constexpr auto kReconcileCheckInterval = std::chrono::seconds(600);

std::shared_ptr<spdlog::logger> sender_task_logger() { return usecases_logger("dorvant_lib::integration::sender"); }

}  // namespace

bool run_sender_cycle(const database::DataStore& store, const SenderEnv& env, SenderCycleState& state) {
  auto log = sender_task_logger();
  bool busy = false;
  const auto cycle_time = env.clock.now_utc();
  if (auto outcome = run_outbox_pass(store, env, cycle_time); !outcome) {
    log->warn("integration: проход очереди: {}", types::fmt_app_error(outcome.error()));
  } else if (outcome->kind == PassOutcome::Kind::Delivered) {
    // Rejected rows count as answered too: 97 sent and 3 rejected make 100 and skip the wait, 99
    // in all do not.
    busy = outcome->sent + outcome->rejected >= kFullBatch;
  }
  // The pass's verdicts may still be in writing, and the next batch being read: written before the
  // clean-up, the reconciliation or the wait (the read dropped), and left to run under the next
  // pass only when that one starts at once.
  bool settled = env.verdicts == nullptr && env.ahead == nullptr;
  // Does its work at most once per cycle, whichever step calls it first.
  const auto settle = [&] {
    if (settled) return;
    settled = true;
    if (env.ahead != nullptr) env.ahead->drop();
    if (env.verdicts == nullptr) return;
    if (auto written = env.verdicts->settle(); !written)
      log->warn("integration: проход очереди: {}", types::fmt_app_error(written.error()));
  };

  // The clock is read again because the pass may have spent long on requests.
  const auto now = env.clock.now_utc();
  if (!state.last_cleanup || now - *state.last_cleanup > kCleanupInterval) {
    settle();
    if (auto purged = repositories::purge_outbox_journal(store, types::rfc3339_utc(now - kJournalRetention)); !purged)
      log->warn("integration: чистка журнала: {}", types::fmt_app_error(purged.error()));
    // Stamped after a failed purge too, so the next try comes a day later and not in every cycle.
    state.last_cleanup = now;
  }

  const auto check_time = env.clock.now_utc();
  if (!state.last_reconcile_check || check_time - *state.last_reconcile_check > kReconcileCheckInterval) {
    settle();
    state.last_reconcile_check = check_time;
    if (auto reconciled = auto_reconcile_if_due(store, env, check_time); !reconciled)
      log->warn("integration: автосверка: {}", types::fmt_app_error(reconciled.error()));
  }
  if (!busy) settle();
  return busy;
}

IntegrationSenderTask::IntegrationSenderTask(std::shared_ptr<database::DataStore> store, const types::Clock& clock,
                                             std::chrono::milliseconds wait, std::chrono::milliseconds request_timeout)
    : store_(std::move(store)), clock_(clock), wait_(wait), request_timeout_(request_timeout) {
  // Started in the body, when every member the loop uses is initialised.
  thread_ = std::thread([this] { loop(); });
}

IntegrationSenderTask::~IntegrationSenderTask() { stop(); }

void IntegrationSenderTask::stop() {
  stopping_.store(true);
  wake();
  // A second call finds nothing to join, and the loop's own thread must not join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void IntegrationSenderTask::wake() {
  {
    // Set under the mutex, so a wake cannot slip between the loop's check of the flag and its
    // sleep.
    const std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void IntegrationSenderTask::loop() {
  sender_task_logger()->info("integration: отправитель запущен");
  // Destroyed after `ahead`, and its destructor finishes the writes a last busy cycle left behind.
  VerdictWriter verdicts(*store_);
  NextBatchReader ahead;
  const SenderEnv env{clock_, request_timeout_, &stopping_, &verdicts, &ahead};
  SenderCycleState state;
  while (!stopping_.load()) {
    const bool busy = run_sender_cycle(*store_, env, state);
    if (busy) continue;
    std::unique_lock lock(mutex_);
    // A wake that came during the cycle is still flagged here and ends the wait at once.
    wake_.wait_for(lock, wait_, [this] { return woken_ || stopping_.load(); });
    woken_ = false;
  }
}

}  // namespace dorvant::usecases
