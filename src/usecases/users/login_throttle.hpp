#pragma once
// Slows repeated login failures for one user name, so a name cannot be guessed at machine speed,
// while other names log in at full speed. The answers stay those of login; only their timing
// changes.
//
// Per name (trimmed and case-folded as login compares names): the first kFreeFailures failures
// cost nothing; after that the name's attempts are checked in turns, one turn per delay, the
// delay doubling with every further failure from one second up to kMaxDelay. An attempt that
// comes while others of its name wait for their turn waits with them and is checked at that same
// turn, so the owner's right password, sent beside a guesser's wrong ones, is checked within
// one delay and not turned away because the guesser holds the wait. Waiting holds a command
// thread, so at most kMaxWaitingPerName attempts of a name and kMaxWaiting in all wait at once;
// one more is refused unchecked. What that bound costs: a guesser that keeps kMaxWaitingPerName
// attempts of a name waiting keeps out that name's right password as well, for as long as it
// does so, and is itself checked at most kMaxWaitingPerName times a delay. No rule here can do
// better: an attempt carries nothing that tells the owner's from the guesser's, so letting one
// more of a name be checked would let the guesser's be checked just the same.
//
// A success forgets a name with fewer than kFreeFailures failures; a slowed name keeps its count
// and turns, so a guesser beside the owner goes on at the delay it reached rather than start
// again with free failures each time the owner logs in (the owner's next login, a delay later,
// finds its turn due). Any name is forgotten a quarter of an hour after its last failure.
//
//   if (!throttle.wait_turn(dto.username)) return refusal;   // too many waiting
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
  // Attempts that may wait for their turn at once: of one name, and of all names together.
  static constexpr int kMaxWaitingPerName = 3;
  static constexpr int kMaxWaiting = 4;
  static constexpr std::chrono::minutes kForgetAfter{15};
  // Names kept at most; beyond it the names still below kFreeFailures are dropped first.
  static constexpr std::size_t kMaxNames = 4096;

  enum class Outcome { Success, Failure, NotCounted };

  LoginThrottle(const types::Clock& clock, types::Sleeper& sleeper) : clock_(clock), sleeper_(sleeper) {}

  // Waits until this name's next attempt may be checked (never longer than the name's delay).
  // False, without waiting, when the attempt would wait and kMaxWaitingPerName attempts of the
  // name, or kMaxWaiting in all, wait already: the caller then refuses it unchecked.
  bool wait_turn(std::string_view name);

  // The result of a checked attempt: a failure counts (wrong password, unknown name), a success
  // forgets a name not yet slowed, anything else (a database error) leaves the name as it is.
  void record(std::string_view name, Outcome outcome);

  // The delay that follows the given number of consecutive failures (zero up to kFreeFailures).
  static std::chrono::nanoseconds delay_after(int failures);

 private:
  struct Entry {
    int failures = 0;
    types::MonotonicTime last_failure{};
    // When the next attempt that finds nobody waiting may be checked.
    types::MonotonicTime next_turn{};
    // The turn the waiting attempts are checked at, and how many wait for it.
    types::MonotonicTime waiting_turn{};
    int waiting = 0;
  };
  void sweep(types::MonotonicTime now);

  const types::Clock& clock_;
  types::Sleeper& sleeper_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  int waiting_ = 0;
};

}  // namespace dorvant::usecases
