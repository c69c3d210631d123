#include "devices/dispenser_serial/link_supervisor.hpp"
#include "shared/logging/console.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "devices/dispenser_serial/port_addressing.hpp"
#include "shared/logging/logging.hpp"
#include "shared/types/try.hpp"

namespace dorvant::dispenser_serial {

std::chrono::seconds open_retry_wait(std::uint32_t consecutive, std::uint32_t total) {
  if (consecutive <= 4) return kShortRetryWait;
  const std::uint32_t exponent = std::min<std::uint32_t>(total / 5, 5);
  const std::int64_t wait = std::min<std::int64_t>(10LL << exponent, kLongWaitCap.count());
  return std::chrono::seconds{wait};
}

LinkSupervisor::LinkSupervisor(std::string port_name, std::int32_t speed, records::DispenserProtocolType protocol,
                               const types::Clock& clock, Opener opener)
    : port_name_(std::move(port_name)),
      baud_(speed < 0 ? 9600u : static_cast<std::uint32_t>(speed)),
      candidates_(word_format_candidates(protocol)),
      clock_(clock),
      opener_(std::move(opener)),
      last_answer_(clock.now_monotonic()) {
  if (!opener_) {
    opener_ = [this, protocol](const WordFormat& f) -> std::expected<std::unique_ptr<FrameTransport>, LinkError> {
      return std::unique_ptr<FrameTransport>(DORVANT_TRY(open_serial_link(
          port_name_, baud_, f, clock_,
          [protocol](std::span<const std::uint8_t> answer) { return answer_frame_complete(protocol, answer); },
          answers_name_their_pump(protocol) ? RequestPump{} : RequestPump([protocol](std::span<const std::uint8_t> r) {
            return request_pump(protocol, r);
          }))));
    };
  }
}

std::optional<std::chrono::nanoseconds> LinkSupervisor::ensure_link() {
  // The wait that the last failure asked for has ended.
  last_open_error_.reset();
  if (reset_consecutive_after_wait_) {
    consecutive_failures_ = 0;
    reset_consecutive_after_wait_ = false;
  }
  const auto now = clock_.now_monotonic();
  if (link_ && !link_idle_longer_than(*link_, kLinkIdleLimit, now)) return std::nullopt;
  link_.reset();
  auto opened = opener_(candidates_[format_index_]);
  auto log = logging::logger(kPortManagerTarget);
  if (opened) {
    last_answer_ = clock_.now_monotonic();
    if (total_failures_ > 0) {
      log->warn("Serial port reconnected after {} failures: {}", total_failures_, port_name_);
    } else {
      logging::print_out("Serial port opened: " + port_name_);
    }
    link_ = std::move(*opened);
    consecutive_failures_ = 0;
    total_failures_ = 0;
    return std::nullopt;
  }
  last_open_error_ = opened.error();
  ++consecutive_failures_;
  ++total_failures_;
  if (consecutive_failures_ <= 4) return kShortRetryWait;
  if (total_failures_ == 5) {
    log->error("Cannot open serial port {} after {} attempts", port_name_, total_failures_);
  } else if (total_failures_ <= 30) {
    log->warn("Port {} still unavailable (attempt {})", port_name_, total_failures_);
  } else {
    log->debug("Port {} still unavailable (attempt {})", port_name_, total_failures_);
  }
  reset_consecutive_after_wait_ = true;
  return open_retry_wait(consecutive_failures_, total_failures_);
}

void LinkSupervisor::note_answer(types::MonotonicTime now) {
  last_answer_ = now;
  format_switches_ = 0;
}

void LinkSupervisor::drop_link() { link_.reset(); }

void LinkSupervisor::check_silence() {
  if (candidates_.size() < 2) return;
  const auto silent = std::chrono::duration_cast<std::chrono::seconds>(clock_.now_monotonic() - last_answer_);
  if (silent < kSilenceLimit) return;
  format_index_ = (format_index_ + 1) % candidates_.size();
  ++format_switches_;
  auto log = logging::logger(kPortManagerTarget);
  if (format_switches_ <= candidates_.size()) {
    log->info("{}: no answer for {}, reopening as {}", port_name_, "5s", to_string(candidates_[format_index_]));
  } else {
    log->debug("{}: reopening as {}", port_name_, to_string(candidates_[format_index_]));
  }
  link_.reset();
}

}  // namespace dorvant::dispenser_serial
