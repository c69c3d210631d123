#pragma once
// A task run again and again on the executor's context: at once, then every period after the
// start. Runs that fell due while one was held up follow one after another (the period is kept
// from the start, not from each run's end). The task runs on a strand of its own, so two runs and
// the stop never overlap.
//
//   executor.on_stop(station::run_every(executor.context(), std::chrono::seconds(5), [] { ... }));

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace dorvant::station {

// Returns the stop function (callable from any thread, more than once): no run begins after it.
std::function<void()> run_every(boost::asio::io_context& io, std::chrono::nanoseconds period,
                                std::function<void()> task);

}  // namespace dorvant::station
