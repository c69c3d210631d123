#include "station/ticker.hpp"

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace dorvant::station {

namespace {

struct Ticker : std::enable_shared_from_this<Ticker> {
  Ticker(boost::asio::io_context& io, std::chrono::nanoseconds p, std::function<void()> t)
      : strand(boost::asio::make_strand(io)),
        timer(strand),
        period(p),
        task(std::move(t)),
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
      self->task();
      self->next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(self->period);
      self->arm();
    });
  }

  boost::asio::strand<boost::asio::io_context::executor_type> strand;
  boost::asio::steady_timer timer;
  bool stopped = false;
  std::chrono::nanoseconds period;
  std::function<void()> task;
  std::chrono::steady_clock::time_point next;
};

}  // namespace

std::function<void()> run_every(boost::asio::io_context& io, std::chrono::nanoseconds period,
                                std::function<void()> task) {
  auto ticker = std::make_shared<Ticker>(io, period, std::move(task));
  boost::asio::post(ticker->strand, [ticker] { ticker->arm(); });
  return [ticker] { ticker->stop(); };
}

}  // namespace dorvant::station
