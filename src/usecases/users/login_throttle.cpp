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
  std::chrono::nanoseconds wait{};
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_.now_monotonic();
    const auto it = entries_.find(key_of(name));
    if (it == entries_.end()) return true;
    auto& entry = it->second;
    if (now - entry.last_failure > kForgetAfter) {
      entries_.erase(it);
      return true;
    }
    if (entry.failures < kFreeFailures) return true;
    const auto turn = std::max(now, entry.next_turn);
    wait = turn - now;
    if (wait > kMaxWait) return false;
    if (wait > std::chrono::nanoseconds::zero()) {
      if (someone_waiting_) return false;
      someone_waiting_ = true;
    }
    // The next attempt, even one already on its way, comes one delay after this one.
    entry.next_turn = turn + delay_after(entry.failures);
  }
  if (wait > std::chrono::nanoseconds::zero()) {
    sleeper_.sleep_for(wait);
    std::lock_guard lock(mutex_);
    someone_waiting_ = false;
  }
  return true;
}

void LoginThrottle::record(std::string_view name, Outcome outcome) {
  if (outcome == Outcome::NotCounted) return;
  std::lock_guard lock(mutex_);
  auto key = key_of(name);
  if (outcome == Outcome::Success) {
    entries_.erase(key);
    return;
  }
  const auto now = clock_.now_monotonic();
  if (entries_.size() >= kMaxNames) sweep(now);
  auto& entry = entries_[std::move(key)];
  if (entry.failures > 0 && now - entry.last_failure > kForgetAfter) entry = Entry{};
  ++entry.failures;
  entry.last_failure = now;
  entry.next_turn = std::max(entry.next_turn, now + delay_after(entry.failures));
}

void LoginThrottle::sweep(types::MonotonicTime now) {
  std::erase_if(entries_, [&](const auto& e) { return now - e.second.last_failure > kForgetAfter; });
  if (entries_.size() < kMaxNames) return;
  std::erase_if(entries_, [](const auto& e) { return e.second.failures < kFreeFailures; });
}

}  // namespace dorvant::usecases
