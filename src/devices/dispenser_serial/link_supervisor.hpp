#pragma once
// Keeps a port task's line usable: opens it with the protocol's word formats, retries a failed
// open (1 s four times, then a growing wait up to 300 s), reopens a line unused for 30 s and, on
// a port with several word formats, tries the next one after 5 s without an answer.
//
//   LinkSupervisor sup(port_name, speed, protocol, clock);
//   while (auto wait = sup.ensure_link()) sleep(*wait);   // none: the link is open
//   sup.link()->transact_frame(...);
//   sup.note_answer(clock.now_monotonic());                // a decoded answer
//   sup.check_silence();                                   // once per cycle

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/dispenser_serial/serial_exchange.hpp"

namespace dorvant::dispenser_serial {

inline constexpr std::chrono::seconds kLinkIdleLimit{30};
inline constexpr std::chrono::seconds kShortRetryWait{1};
inline constexpr std::chrono::seconds kLongWaitCap{300};
inline constexpr std::chrono::seconds kSilenceLimit{5};

// The wait after a failed open: `consecutive` failures since the last long wait, `total` since
// the last successful open.
std::chrono::seconds open_retry_wait(std::uint32_t consecutive, std::uint32_t total);

class LinkSupervisor {
 public:
  using Opener = std::function<std::expected<std::unique_ptr<FrameTransport>, LinkError>(const WordFormat&)>;

  // Opens the named port at the speed (a negative speed means 9600) unless an opener is given.
  LinkSupervisor(std::string port_name, std::int32_t speed, records::DispenserProtocolType protocol,
                 const types::Clock& clock, Opener opener = {});

  // None when the link is open; otherwise how long to wait before asking again.
  std::optional<std::chrono::nanoseconds> ensure_link();
  void note_answer(types::MonotonicTime now);
  void drop_link();
  void check_silence();

  FrameTransport* link() const { return link_.get(); }
  std::size_t format_index() const { return format_index_; }
  const WordFormat& current_format() const { return candidates_[format_index_]; }
  std::uint32_t baud() const { return baud_; }
  std::uint32_t total_failures() const { return total_failures_; }

 private:
  std::string port_name_;
  std::uint32_t baud_;
  std::vector<WordFormat> candidates_;
  std::size_t format_index_ = 0;
  const types::Clock& clock_;
  Opener opener_;
  std::unique_ptr<FrameTransport> link_;
  types::MonotonicTime last_answer_;
  std::uint64_t format_switches_ = 0;
  std::uint32_t consecutive_failures_ = 0;
  std::uint32_t total_failures_ = 0;
  bool reset_consecutive_after_wait_ = false;
  std::optional<LinkError> last_open_error_;
};

}  // namespace dorvant::dispenser_serial
