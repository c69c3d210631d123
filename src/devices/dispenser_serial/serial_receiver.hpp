#pragma once
// The one consumer of the answers channel: it hands every decoded answer, one at a time and in
// publication order, to the dispenser-response handler, and ends when every port task that
// published on the channel has ended and the queued answers are handled.
//
//   start_serial_receiver(std::move(answers), [](const DispenserResponse& r) { ... });
//
// After each answer it pauses 10 ms while the channel is nearly empty; with a backlog of
// kReceiverBacklog answers or more it goes on without pausing, so it never falls behind the
// ports for good. Handler failures (exceptions) are dropped; answers are never retried. Each
// answer reaches the handler with `waited` set to the time it stood in the channel.
//
// It serves the channel (port_channels.hpp): an answer published while the receiver waits idle,
// its pause over, is handled on the publishing port task's thread before the task goes on (its
// `waited` is 0), so the answer's event does not wait for the receiver's thread to wake; the
// answers published while one is handled queue up and the receiver's own thread takes them. The
// handler must therefore never wait for a port task to move on (it only queues commands).
//
//   auto stats = std::make_shared<ReceiverStats>();
//   start_serial_receiver(answers, handler, stats);
//   stats->worst_lag();       // the longest an answer waited between its port task and the handler

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "devices/dispenser_serial/port_channels.hpp"
#include "devices/dispenser_serial/dispenser_vocabulary.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::chrono::milliseconds kReceiverPause{10};
inline constexpr std::size_t kReceiverBacklog = 10;

using AnswerReceiver = ChannelReceiver<DispenserResponse>;
using DispenserResponseHandler = std::function<void(const DispenserResponse&)>;

// What one receiver has done: answers handed to the handler, and the handler lag, the longest
// time an answer spent between its port task publishing it and the handler taking it.
struct ReceiverStats {
  std::atomic<std::uint64_t> handled{0};
  std::atomic<std::int64_t> worst_lag_ns{0};
  std::chrono::nanoseconds worst_lag() const { return std::chrono::nanoseconds{worst_lag_ns.load()}; }
  void note(std::chrono::nanoseconds lag);
};

void run_serial_receiver(AnswerReceiver& answers, const DispenserResponseHandler& handler,
                         std::chrono::nanoseconds pause = kReceiverPause, ReceiverStats* stats = nullptr);
// Runs the receiver on a thread of its own (detached).
void start_serial_receiver(std::shared_ptr<AnswerReceiver> answers, DispenserResponseHandler handler,
                           std::shared_ptr<ReceiverStats> stats = nullptr);

// Receivers running now (tests, shutdown).
std::size_t live_serial_receivers();
// Waits until no receiver runs; false when some still do after `timeout`.
bool wait_serial_receivers_stopped(std::chrono::nanoseconds timeout);

}  // namespace dorvant::dispenser_serial
