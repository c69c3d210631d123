#pragma once
// The sender's background loop: each cycle runs one outbox pass, then (more than a day after the
// last one) the journal clean-up of delivered rows older than 30 days, then (more than 600 s
// after the last check) the daily automatic reconciliation; it waits 5 s unless the pass
// answered a full batch. It runs on a thread of its own; `stop()` cuts a running request and the
// wait short and joins the thread.
//
//   auto task = std::make_shared<IntegrationSenderTask>(store, types::SystemClock::instance());
//   ... task->stop();   // at the end of the core
//
// Failures are logged ("integration: проход очереди: …", "integration: чистка журнала: …",
// "integration: автосверка: …") and never end the loop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "database/data_store.hpp"
#include "shared/types/clock.hpp"
#include "usecases/integration/sender.hpp"

namespace dorvant::usecases {

// What the loop keeps between cycles.
struct SenderCycleState {
  std::optional<types::UtcTime> last_cleanup;
  std::optional<types::UtcTime> last_reconcile_check;
};

// One cycle; true when the next one starts at once (the pass answered 100 rows or more). With a
// verdict writer in `env`, only a cycle that answers true may leave its verdicts in writing.
bool run_sender_cycle(const database::DataStore& store, const SenderEnv& env, SenderCycleState& state);

class IntegrationSenderTask {
 public:
  IntegrationSenderTask(std::shared_ptr<database::DataStore> store, const types::Clock& clock,
                        std::chrono::milliseconds wait = std::chrono::seconds(5),
                        std::chrono::milliseconds request_timeout = std::chrono::seconds(30));
  ~IntegrationSenderTask();
  IntegrationSenderTask(const IntegrationSenderTask&) = delete;
  IntegrationSenderTask& operator=(const IntegrationSenderTask&) = delete;

  void stop();
  // Ends the current wait at once (tests, and a command that queued work).
  void wake();

 private:
  void loop();

  std::shared_ptr<database::DataStore> store_;
  const types::Clock& clock_;
  std::chrono::milliseconds wait_;
  std::chrono::milliseconds request_timeout_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::thread thread_;
};

}  // namespace dorvant::usecases
