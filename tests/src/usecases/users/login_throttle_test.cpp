#include "usecases/users/login_throttle.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace dorvant::usecases {
namespace {

using std::chrono::seconds;
using Outcome = LoginThrottle::Outcome;

class Throttle : public ::testing::Test {
 protected:
  // A failed attempt as login takes it: its turn, then the outcome.
  std::chrono::nanoseconds fail(std::string_view name) {
    const auto before = sleeper_.sleeps().size();
    EXPECT_TRUE(throttle_.wait_turn(name));
    throttle_.record(name, Outcome::Failure);
    const auto sleeps = sleeper_.sleeps();
    return sleeps.size() > before ? sleeps.back() : std::chrono::nanoseconds::zero();
  }

  types::ManualClock clock_;
  types::ManualSleeper sleeper_{clock_};
  LoginThrottle throttle_{clock_, sleeper_};
};

TEST(ThrottleDelays, FreeThenDoublingUpToTheCap) {
  const std::vector<std::pair<int, seconds>> cases{{0, seconds(0)},   {4, seconds(0)},  {5, seconds(1)},
                                                   {6, seconds(2)},   {7, seconds(4)},  {9, seconds(16)},
                                                   {10, seconds(30)}, {80, seconds(30)}};
  for (const auto& [failures, delay] : cases) EXPECT_EQ(LoginThrottle::delay_after(failures), delay) << failures;
}

TEST_F(Throttle, RepeatedFailuresOfOneNameWaitLongerAndLongerOthersNever) {
  std::vector<std::chrono::nanoseconds> waits;
  for (int i = 0; i < 9; ++i) waits.push_back(fail(i % 2 ? "CLERK " : "clerk"));
  const std::vector<std::chrono::nanoseconds> expected{seconds(0), seconds(0), seconds(0), seconds(0), seconds(0),
                                                       seconds(1), seconds(2), seconds(4), seconds(8)};
  EXPECT_EQ(waits, expected) << "one name however it is cased or padded";

  EXPECT_EQ(fail("cashier"), seconds(0)) << "another name is not slowed";

  // A success keeps a slowed name's count: the guesser beside the owner goes on where it was.
  EXPECT_TRUE(throttle_.wait_turn("clerk"));
  EXPECT_EQ(sleeper_.sleeps().back(), seconds(16));
  throttle_.record("clerk", Outcome::Success);
  EXPECT_EQ(fail("clerk"), seconds(16)) << "the turn after the success's";
  EXPECT_EQ(fail("clerk"), seconds(30));

  // A name not yet slowed is forgotten on a success; a database failure counts neither way.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fail("manager"), seconds(0)) << i;
  throttle_.record("manager", Outcome::Success);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fail("manager"), seconds(0)) << i;
  EXPECT_TRUE(throttle_.wait_turn("manager"));
  throttle_.record("manager", Outcome::NotCounted);
  EXPECT_EQ(fail("manager"), seconds(1)) << "the sixth counted failure";
}

TEST_F(Throttle, AQuarterOfAnHourWithoutFailuresForgetsTheName) {
  for (int i = 0; i < 7; ++i) fail("clerk");
  throttle_.record("clerk", Outcome::Success);
  clock_.advance(std::chrono::minutes(16));
  EXPECT_EQ(fail("clerk"), seconds(0));
  EXPECT_EQ(fail("clerk"), seconds(0)) << "counting starts again";
}

// A sleeper over a clock that moves only when the test says so: a sleeping thread wakes once the
// clock has reached its wake time. The test moves the clock only while every thread of the run
// sleeps, so each step of a run happens at a known instant whatever the machine does.
class VirtualTime final : public types::Sleeper {
 public:
  explicit VirtualTime(types::ManualClock& clock) : clock_(clock) {}

  void sleep_for(std::chrono::nanoseconds d) override {
    std::unique_lock lock(mutex_);
    if (d <= std::chrono::nanoseconds::zero()) return;
    const auto wake = clock_.now_monotonic() + d;
    wakes_.insert(wake);
    changed_.notify_all();
    changed_.wait(lock, [&] { return clock_.now_monotonic() >= wake; });
  }
  void join_run(int threads) {
    std::lock_guard lock(mutex_);
    running_ += threads;
  }
  // Called by a thread of the run when it ends.
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
  }
  // Waits until every running thread sleeps, then moves the clock on by `step`; the threads due
  // count as awake from here on. False once no thread runs.
  bool settle_and_advance(std::chrono::nanoseconds step) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return static_cast<int>(wakes_.size()) == running_; });
    if (running_ == 0) return false;
    clock_.advance(step);
    const auto now = clock_.now_monotonic();
    while (!wakes_.empty() && *wakes_.begin() <= now) wakes_.erase(wakes_.begin());
    changed_.notify_all();
    return true;
  }

 private:
  types::ManualClock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multiset<types::MonotonicTime> wakes_;  // one entry per sleeping thread
  int running_ = 0;
};

// One sender of logins: its attempts one after another, `gap` after each answer, from `start`
// until `end` (seconds of the run's clock).
struct LoginSender {
  std::string password;
  int start = 0;
  int end = 0;
  int gap = 1;
  struct Attempt {
    int sent = 0;
    int answered = 0;
    enum { Refused, WrongPassword, LoggedIn } answer = Refused;
  };
  std::vector<Attempt> attempts;
};

TEST(ThrottleTurns, TheOwnerBesideAGuesserIsCheckedWithinOneDelayAndTheGuesserStaysSlowed) {
  types::ManualClock clock;
  VirtualTime time(clock);
  LoginThrottle throttle(clock, time);
  const auto origin = clock.now_monotonic();
  auto second_now = [&] { return static_cast<int>((clock.now_monotonic() - origin) / seconds(1)); };

  // The guesser sends a wrong password every second for 150 s; from the 60th second, once its
  // delay has reached the cap, the owner sends the right one every 5 s for 90 s.
  LoginSender guesser{"guess", 0, 150, 1, {}};
  LoginSender owner{"right", 60, 150, 5, {}};
  auto run = [&](LoginSender& sender) {
    time.sleep_for(seconds(sender.start));
    while (second_now() < sender.end) {
      LoginSender::Attempt attempt{second_now()};
      if (throttle.wait_turn("clerk")) {
        const bool right = sender.password == "right";
        throttle.record("clerk", right ? Outcome::Success : Outcome::Failure);
        attempt.answer = right ? LoginSender::Attempt::LoggedIn : LoginSender::Attempt::WrongPassword;
      }
      attempt.answered = second_now();
      sender.attempts.push_back(attempt);
      time.sleep_for(seconds(sender.gap));
    }
    time.leave();
  };
  time.join_run(2);
  std::thread guessing([&] { run(guesser); });
  std::thread owning([&] { run(owner); });
  while (time.settle_and_advance(seconds(1))) {
  }
  guessing.join();
  owning.join();

  ASSERT_GE(owner.attempts.size(), 3u);
  for (const auto& a : owner.attempts) {
    EXPECT_EQ(a.answer, LoginSender::Attempt::LoggedIn) << "the owner's attempt sent at " << a.sent;
    EXPECT_LE(a.answered - a.sent, LoginThrottle::kMaxDelay.count()) << "sent at " << a.sent;
  }
  int checked_beside_owner = 0;
  for (const auto& a : guesser.attempts)
    if (a.answer != LoginSender::Attempt::Refused && a.sent >= owner.start) ++checked_beside_owner;
  // One check per delay of 30 s, each owner's success included: at most four in 90 s.
  EXPECT_LE(checked_beside_owner, 4) << "the guesser stays slowed while the owner logs in";
  EXPECT_GE(checked_beside_owner, 2);
}

// Holds every sleeper until released, as a real wait holds its command thread.
class HeldSleeper final : public types::Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds d) override {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(d);
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void wait_entered(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleeps_.size() >= count; });
  }
  std::vector<std::chrono::nanoseconds> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::chrono::nanoseconds> sleeps_;
  bool released_ = false;
};

TEST(ThrottleTurns, AttemptsArrivingTogetherShareATurnUpToTheBounds) {
  types::ManualClock clock;
  HeldSleeper sleeper;
  LoginThrottle throttle(clock, sleeper);
  for (const char* name : {"clerk", "cashier"})
    for (int i = 0; i < 5; ++i) throttle.record(name, Outcome::Failure);
  std::vector<std::thread> waiting;
  for (int i = 0; i < LoginThrottle::kMaxWaitingPerName; ++i)
    waiting.emplace_back([&] { EXPECT_TRUE(throttle.wait_turn("clerk")); });
  sleeper.wait_entered(LoginThrottle::kMaxWaitingPerName);
  EXPECT_EQ(sleeper.sleeps(), std::vector<std::chrono::nanoseconds>(LoginThrottle::kMaxWaitingPerName, seconds(1)))
      << "every attempt of the name waits for the same turn";
  EXPECT_FALSE(throttle.wait_turn("clerk")) << "one more of the name is refused unchecked";

  waiting.emplace_back([&] { EXPECT_TRUE(throttle.wait_turn("cashier")); });
  sleeper.wait_entered(LoginThrottle::kMaxWaiting);
  EXPECT_FALSE(throttle.wait_turn("cashier")) << "the waits of all names together are bounded too";
  EXPECT_TRUE(throttle.wait_turn("manager")) << "a name without failures goes straight through";

  sleeper.release();
  for (auto& t : waiting) t.join();
  EXPECT_TRUE(throttle.wait_turn("cashier")) << "once nobody waits, the next slowed attempt may";
}

}  // namespace
}  // namespace dorvant::usecases
