#include "devices/dispenser_serial/serial_receiver.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "devices/dispenser_serial/port_addressing.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {

struct ReceiverCount {
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t live = 0;
};

// Never destroyed: a receiver thread is detached and may still notify after the count reached
// zero and the process began to exit.
ReceiverCount& receivers() {
  static auto* const r = new ReceiverCount;
  return *r;
}

}  // namespace

void ReceiverStats::note(std::chrono::nanoseconds lag) {
  ++handled;
  auto worst = worst_lag_ns.load();
  while (lag.count() > worst && !worst_lag_ns.compare_exchange_weak(worst, lag.count())) {
  }
}

void run_serial_receiver(AnswerReceiver& answers, const DispenserResponseHandler& handler,
                         std::chrono::nanoseconds pause, ReceiverStats* stats) {
  // Run on this thread, or on a port task's when it publishes an answer while this one waits
  // idle (port_channels.hpp): one answer at a time either way, in publication order.
  const std::function<void(Received<DispenserResponse>&)> serve = [&](Received<DispenserResponse>& got) {
    if (got.skipped > 0) {
      logging::logger(kPortManagerTarget)->warn("serial receiver fell behind: {} answers skipped", got.skipped);
    }
    if (!got.item) return;
    const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(got.waited);
    if (stats) stats->note(waited);
    got.item->waited = waited;
    try {
      if (handler) handler(*got.item);
    } catch (...) {
      // A failed answer does not hold up the next one.
    }
  };
  answers.serve(serve, pause, kReceiverBacklog);
}

void start_serial_receiver(std::shared_ptr<AnswerReceiver> answers, DispenserResponseHandler handler,
                           std::shared_ptr<ReceiverStats> stats) {
  {
    std::lock_guard lock(receivers().mutex);
    ++receivers().live;
  }
  std::thread([answers = std::move(answers), handler = std::move(handler), stats = std::move(stats)]() mutable {
    run_serial_receiver(*answers, handler, kReceiverPause, stats.get());
    handler = nullptr;  // what the handler holds goes before the count says so
    auto& r = receivers();
    {
      std::lock_guard lock(r.mutex);
      --r.live;
    }
    r.cv.notify_all();
  }).detach();
}

std::size_t live_serial_receivers() {
  std::lock_guard lock(receivers().mutex);
  return receivers().live;
}

bool wait_serial_receivers_stopped(std::chrono::nanoseconds timeout) {
  auto& r = receivers();
  std::unique_lock lock(r.mutex);
  return r.cv.wait_for(lock, timeout, [&] { return r.live == 0; });
}

}  // namespace dorvant::dispenser_serial
