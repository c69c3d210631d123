#pragma once
// The one consumer of the answers channel: on its own thread it hands every decoded answer, in
// publication order, to the dispenser-response handler, and ends when every port task that
// published on the channel has ended and the queued answers are handled.
//
//   start_serial_receiver(std::move(answers), [](const DispenserResponse& r) { ... });
//
// After each answer it pauses 10 ms while the channel is nearly empty; with a backlog of
// kReceiverBacklog answers or more it goes on without pausing, so it never falls behind the
// ports for good. Handler failures (exceptions) are dropped; answers are never retried.

#include <chrono>
#include <functional>
#include <memory>

#include "infrastructure/datasources/dispenser_serial/port_channels.hpp"
#include "infrastructure/datasources/dispenser_serial/dispenser_vocabulary.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::chrono::milliseconds kReceiverPause{10};
inline constexpr std::size_t kReceiverBacklog = 10;

using AnswerReceiver = ChannelReceiver<DispenserResponse>;
using DispenserResponseHandler = std::function<void(const DispenserResponse&)>;

void run_serial_receiver(AnswerReceiver& answers, const DispenserResponseHandler& handler,
                         std::chrono::nanoseconds pause = kReceiverPause);
// Runs the receiver on a thread of its own (detached).
void start_serial_receiver(std::shared_ptr<AnswerReceiver> answers, DispenserResponseHandler handler);

// Receivers running now (tests, shutdown).
std::size_t live_serial_receivers();
// Waits until no receiver runs; false when some still do after `timeout`.
bool wait_serial_receivers_stopped(std::chrono::nanoseconds timeout);

}  // namespace dorvant::dispenser_serial
