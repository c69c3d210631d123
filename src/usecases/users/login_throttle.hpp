#pragma once
// Slows repeated login failures for one user name, so a name cannot be guessed at machine speed,
// while other names log in at full speed. The answers stay those of login; only their timing
// changes.
//
// Per name (trimmed and case-folded as login compares names): the first kFreeFailures failures
// cost nothing; after that each attempt waits its turn, one turn per delay, the delay doubling
// with every further failure from one second up to kMaxDelay. A success forgets the name; so does
// a quarter of an hour without a failure. Waiting holds a command thread, so at most one attempt
// waits at a time; a slowed attempt that finds another one waiting is refused unchecked, which
// keeps the threads free for every other name.
//
//   if (!throttle.wait_turn(dto.username)) return refusal;   // queued too far ahead
//   auto user = usecases::login(store, dto);
//   throttle.record(dto.username, outcome_of(user));

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/types/clock.hpp"

namespace dorvant::usecases {

class LoginThrottle {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kFirstDelay{1};
  static constexpr std::chrono::seconds kMaxDelay{30};
  // An attempt whose turn lies further ahead than this is refused at once.
  static constexpr std::chrono::seconds kMaxWait{60};
  static constexpr std::chrono::minutes kForgetAfter{15};
  // Names kept at most; beyond it the names still below kFreeFailures are dropped first.
  static constexpr std::size_t kMaxNames = 4096;

  enum class Outcome { Success, Failure, NotCounted };

  LoginThrottle(const types::Clock& clock, types::Sleeper& sleeper) : clock_(clock), sleeper_(sleeper) {}

  // Waits until this name's next attempt may be checked. False (without waiting) when that
  // lies more than kMaxWait ahead or another slowed attempt is waiting: the caller then refuses
  // the attempt unchecked.
  bool wait_turn(std::string_view name);

  // The result of a checked attempt: a failure counts (wrong password, unknown name), a success
  // forgets the name, anything else (a database error) leaves it as it is.
  void record(std::string_view name, Outcome outcome);

  // The delay that follows the given number of consecutive failures (zero up to kFreeFailures).
  static std::chrono::nanoseconds delay_after(int failures);

 private:
  struct Entry {
    int failures = 0;
    types::MonotonicTime last_failure{};
    types::MonotonicTime next_turn{};
  };
  void sweep(types::MonotonicTime now);

  const types::Clock& clock_;
  types::Sleeper& sleeper_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  bool someone_waiting_ = false;
};

}  // namespace dorvant::usecases
