/*
 * Supplies real time from the system and steady clocks, and manual time that changes only on
 * request. A manual sleep records its length and then moves the manual clock it refers to, so code
 * under test sees time pass without waiting. Each manual object guards its own state with its own
 * mutex.
 */
#include "shared/types/clock.hpp"

#include <thread>

namespace dorvant::types {

UtcTime SystemClock::now_utc() const {
  return UtcTime::from_sys(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

MonotonicTime SystemClock::now_monotonic() const { return std::chrono::steady_clock::now(); }

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(UtcTime start) : utc_(start), mono_(MonotonicTime{}) {}

UtcTime ManualClock::now_utc() const {
  std::lock_guard lock(mutex_);
  return utc_;
}

MonotonicTime ManualClock::now_monotonic() const {
  std::lock_guard lock(mutex_);
  return mono_;
}

void ManualClock::advance(std::chrono::nanoseconds step) {
  std::lock_guard lock(mutex_);
  utc_ = utc_.plus(step);
  if (step.count() > 0) mono_ += std::chrono::duration_cast<MonotonicTime::duration>(step);
}

void ManualClock::set_utc(UtcTime t) {
  std::lock_guard lock(mutex_);
  utc_ = t;
}

void SystemSleeper::sleep_for(std::chrono::nanoseconds d) {
  if (d.count() > 0) std::this_thread::sleep_for(d);
}

SystemSleeper& SystemSleeper::instance() {
  static SystemSleeper sleeper;
  return sleeper;
}

void ManualSleeper::sleep_for(std::chrono::nanoseconds d) {
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(d);
  }
  // Runs after the inner block has released mutex_, so the sleeper's and the clock's locks are not
  // held together here.
  clock_.advance(d);
}

std::vector<std::chrono::nanoseconds> ManualSleeper::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

}  // namespace dorvant::types
