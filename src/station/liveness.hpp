#pragma once
// Dispenser liveness: the answer path stamps each dispenser's last answer (monotonic time) and
// a ticker reports, for every configured dispenser that has answered since start, whether it
// answered within the timeout: one DispenserCommStatus each, in byte order of the ids.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "station/command_context.hpp"

namespace dorvant::station {

inline constexpr std::chrono::seconds kLivenessPeriod{5};
inline constexpr std::chrono::seconds kSilenceTimeout{5};

void mark_dispenser_activity(const CommandContext& ctx, const std::optional<std::string>& dispenser_id);

// (dispenser id, online) for each configured dispenser that has answered, sorted by id.
std::vector<std::pair<std::string, bool>> dispenser_liveness(const CommandContext& ctx,
                                                             std::chrono::nanoseconds timeout);
// Emits one DispenserCommStatus per entry of dispenser_liveness, after every lock is released.
void report_silent_dispensers(const CommandContext& ctx, std::chrono::nanoseconds timeout);

// Reports at once, then every period after the start; ticks that fell due while held up fire
// one after another. Runs until the returned stop function is called (from any thread).
std::function<void()> dispenser_liveness_ticker(boost::asio::io_context& io, std::shared_ptr<CommandContext> ctx,
                                                std::chrono::nanoseconds period, std::chrono::nanoseconds timeout);

}  // namespace dorvant::station
