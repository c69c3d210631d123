#include "station/liveness.hpp"

#include <algorithm>

#include "station/event_hub.hpp"
#include "station/ticker.hpp"

namespace dorvant::station {

void mark_dispenser_activity(const CommandContext& ctx, const std::optional<std::string>& dispenser_id) {
  if (!dispenser_id) return;
  const auto now = ctx.clock().now_monotonic();
  ctx.dispenser_activity().with([&](auto& activity) { activity[*dispenser_id] = now; });
}

std::vector<std::pair<std::string, bool>> dispenser_liveness(const CommandContext& ctx,
                                                             std::chrono::nanoseconds timeout) {
  const auto now = ctx.clock().now_monotonic();
  // The activity map is held while the dispenser map is read (activity before entry).
  return ctx.dispenser_activity().with([&](const auto& activity) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& [id, last] : activity) {
      if (!ctx.dispensers().contains(id)) continue;
      const auto elapsed = last > now ? types::MonotonicTime::duration::zero() : now - last;
      out.emplace_back(id, elapsed <= timeout);
    }
    std::ranges::sort(out, {}, &std::pair<std::string, bool>::first);
    return out;
  });
}

void report_silent_dispensers(const CommandContext& ctx, std::chrono::nanoseconds timeout) {
  for (auto& [id, online] : dispenser_liveness(ctx, timeout)) {
    emit_hub_event(ctx.app(), records::hub::DispenserCommStatus{std::move(id), online});
  }
}

std::function<void()> dispenser_liveness_ticker(boost::asio::io_context& io, std::shared_ptr<CommandContext> ctx,
                                                std::chrono::nanoseconds period, std::chrono::nanoseconds timeout) {
  return run_every(io, period, [ctx = std::move(ctx), timeout] { report_silent_dispensers(*ctx, timeout); });
}

}  // namespace dorvant::station
