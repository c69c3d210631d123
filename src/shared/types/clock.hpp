#pragma once
// Injected time: a clock giving UTC wall time and monotonic time, and a sleeper. Production code
// takes them by reference; tests hand in ManualClock / ManualSleeper.

#include <chrono>
#include <mutex>
#include <vector>

#include "shared/types/time.hpp"

namespace dorvant::types {

using MonotonicTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // UTC wall time (row stamps, texts).
  virtual UtcTime now_utc() const = 0;
  // Monotonic time (timeouts, liveness, retry spacing); never goes back.
  virtual MonotonicTime now_monotonic() const = 0;
};

class SystemClock final : public Clock {
 public:
  UtcTime now_utc() const override;
  MonotonicTime now_monotonic() const override;
  // One shared instance for code that has no injected clock.
  static const SystemClock& instance();
};

// A clock that moves only when told to. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(UtcTime start = UtcTime{});
  UtcTime now_utc() const override;
  MonotonicTime now_monotonic() const override;
  // Moves both times forward (a negative step is ignored for monotonic time).
  void advance(std::chrono::nanoseconds step);
  // Sets the wall time only (monotonic time is untouched).
  void set_utc(UtcTime t);

 private:
  mutable std::mutex mutex_;
  UtcTime utc_;
  MonotonicTime mono_;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

class SystemSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds d) override;
  static SystemSleeper& instance();
};

// Records each requested sleep and advances its clock by it instead of waiting. Thread-safe.
class ManualSleeper final : public Sleeper {
 public:
  explicit ManualSleeper(ManualClock& clock) : clock_(clock) {}
  void sleep_for(std::chrono::nanoseconds d) override;
  std::vector<std::chrono::nanoseconds> sleeps() const;

 private:
  ManualClock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace dorvant::types
