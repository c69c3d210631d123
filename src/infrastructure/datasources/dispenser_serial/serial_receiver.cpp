#include "infrastructure/datasources/dispenser_serial/serial_receiver.hpp"

#include <atomic>
#include <thread>

#include "infrastructure/datasources/dispenser_serial/port_addressing.hpp"
#include "shared/logging/logging.hpp"

namespace dorvant::dispenser_serial {

namespace {
std::atomic<std::size_t> g_receivers{0};
}

void run_serial_receiver(AnswerReceiver& answers, const DispenserResponseHandler& handler,
                         std::chrono::nanoseconds pause) {
  for (;;) {
    auto got = answers.receive();
    if (got.skipped > 0) {
      logging::logger(kPortManagerTarget)->warn("serial receiver fell behind: {} answers skipped", got.skipped);
    }
    if (got.closed) return;
    if (!got.item) continue;
    try {
      if (handler) handler(*got.item);
    } catch (...) {
      // A failed answer does not hold up the next one.
    }
    if (answers.queued() < kReceiverBacklog) std::this_thread::sleep_for(pause);
  }
}

void start_serial_receiver(std::shared_ptr<AnswerReceiver> answers, DispenserResponseHandler handler) {
  ++g_receivers;
  std::thread([answers = std::move(answers), handler = std::move(handler)] {
    run_serial_receiver(*answers, handler);
    --g_receivers;
  }).detach();
}

std::size_t live_serial_receivers() { return g_receivers.load(); }

}  // namespace dorvant::dispenser_serial
