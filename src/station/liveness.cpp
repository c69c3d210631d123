#include "station/liveness.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "station/event_hub.hpp"

namespace dorvant::station {

namespace {

// The timer lives on a strand, so the stop request and the tick never run at once.
struct Ticker : std::enable_shared_from_this<Ticker> {
  Ticker(boost::asio::io_context& io, std::shared_ptr<CommandContext> c, std::chrono::nanoseconds p,
         std::chrono::nanoseconds t)
      : strand(boost::asio::make_strand(io)),
        timer(strand),
        ctx(std::move(c)),
        period(p),
        timeout(t),
        next(std::chrono::steady_clock::now()) {}

  void stop() {
    boost::asio::post(strand, [self = shared_from_this()] {
      self->stopped = true;
      self->timer.cancel();
    });
  }

  void arm() {
    timer.expires_at(next);
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->stopped) return;
      report_silent_dispensers(*self->ctx, self->timeout);
      self->next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(self->period);
      self->arm();
    });
  }

  boost::asio::strand<boost::asio::io_context::executor_type> strand;
  boost::asio::steady_timer timer;
  bool stopped = false;
  std::shared_ptr<CommandContext> ctx;
  std::chrono::nanoseconds period;
  std::chrono::nanoseconds timeout;
  std::chrono::steady_clock::time_point next;
};

}  // namespace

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
  auto ticker = std::make_shared<Ticker>(io, std::move(ctx), period, timeout);
  boost::asio::post(ticker->strand, [ticker] { ticker->arm(); });
  return [ticker] { ticker->stop(); };
}

}  // namespace dorvant::station
