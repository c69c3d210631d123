#include "usecases/users/login_throttle.hpp"

#include <algorithm>

#include "usecases/users/login_name.hpp"

namespace dorvant::usecases {

namespace {

std::string key_of(std::string_view name) { return fold_login_name(trim_login_name(name)); }

}  // namespace

std::chrono::nanoseconds LoginThrottle::delay_after(int failures) {
  if (failures < kFreeFailures) return std::chrono::nanoseconds::zero();
  const int doublings = std::min(failures - kFreeFailures, 16);
  return std::min<std::chrono::nanoseconds>(kFirstDelay * (1LL << doublings), kMaxDelay);
}

bool LoginThrottle::wait_turn(std::string_view name) {
  const auto key = key_of(name);
  std::chrono::nanoseconds wait{};
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_.now_monotonic();
    const auto it = entries_.find(key);
    if (it == entries_.end()) return true;
    auto& entry = it->second;
    if (entry.waiting == 0 && now - entry.last_failure > kForgetAfter) {
      entries_.erase(it);
      return true;
    }
    if (entry.failures < kFreeFailures) return true;
    // With others of the name waiting, this attempt is checked at their turn; else at the
    // name's next one, which then moves a delay on.
    const bool joins = entry.waiting > 0;
    const auto turn = joins ? entry.waiting_turn : std::max(now, entry.next_turn);
    wait = turn - now;
    if (wait > std::chrono::nanoseconds::zero() && (entry.waiting >= kMaxWaitingPerName || waiting_ >= kMaxWaiting))
      return false;
    if (!joins) entry.next_turn = turn + delay_after(entry.failures);
    if (wait <= std::chrono::nanoseconds::zero()) return true;
    entry.waiting_turn = turn;
    ++entry.waiting;
    ++waiting_;
  }
  sleeper_.sleep_for(wait);
  std::lock_guard lock(mutex_);
  --waiting_;
  // The entry stays while anybody waits for it (nothing erases a name with waiting attempts).
  if (const auto it = entries_.find(key); it != entries_.end() && it->second.waiting > 0) --it->second.waiting;
  return true;
}

void LoginThrottle::record(std::string_view name, Outcome outcome) {
  if (outcome == Outcome::NotCounted) return;
  std::lock_guard lock(mutex_);
  auto key = key_of(name);
  const auto now = clock_.now_monotonic();
  if (outcome == Outcome::Success) {
    // A slowed name stays slowed: the success may be the owner's beside a guesser's failures.
    const auto it = entries_.find(key);
    if (it != entries_.end() && it->second.failures < kFreeFailures && it->second.waiting == 0) entries_.erase(it);
    return;
  }
  if (entries_.size() >= kMaxNames) sweep(now);
  auto& entry = entries_[std::move(key)];
  if (entry.failures > 0 && now - entry.last_failure > kForgetAfter) {
    entry.failures = 0;
    entry.next_turn = now;
  }
  ++entry.failures;
  entry.last_failure = now;
  entry.next_turn = std::max(entry.next_turn, now + delay_after(entry.failures));
}

void LoginThrottle::sweep(types::MonotonicTime now) {
  std::erase_if(entries_,
                [&](const auto& e) { return e.second.waiting == 0 && now - e.second.last_failure > kForgetAfter; });
  if (entries_.size() < kMaxNames) return;
  std::erase_if(entries_, [](const auto& e) { return e.second.waiting == 0 && e.second.failures < kFreeFailures; });
}

}  // namespace dorvant::usecases
