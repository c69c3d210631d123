#include "usecases/users/login_throttle.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace dorvant::usecases {
namespace {

using std::chrono::seconds;
using Outcome = LoginThrottle::Outcome;

// Records the waits without letting time pass: every attempt arrives at the same instant.
class StillSleeper final : public types::Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds d) override {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(d);
  }
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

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

  // A success forgets the name: the next failures are free again.
  EXPECT_TRUE(throttle_.wait_turn("clerk"));
  EXPECT_EQ(sleeper_.sleeps().back(), seconds(16));
  throttle_.record("clerk", Outcome::Success);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fail("clerk"), seconds(0)) << i;

  // A database failure counts neither way.
  EXPECT_TRUE(throttle_.wait_turn("clerk"));
  throttle_.record("clerk", Outcome::NotCounted);
  EXPECT_EQ(fail("clerk"), seconds(1)) << "the sixth counted failure";
}

TEST_F(Throttle, AQuarterOfAnHourWithoutFailuresForgetsTheName) {
  for (int i = 0; i < 7; ++i) fail("clerk");
  clock_.advance(std::chrono::minutes(16));
  EXPECT_EQ(fail("clerk"), seconds(0));
  EXPECT_EQ(fail("clerk"), seconds(0)) << "counting starts again";
}

TEST(ThrottleTurns, AttemptsArrivingTogetherAreSpacedAndTheFarOnesRefused) {
  types::ManualClock clock;
  StillSleeper sleeper;
  LoginThrottle throttle(clock, sleeper);
  for (int i = 0; i < 5; ++i) throttle.record("clerk", Outcome::Failure);
  int granted = 0;
  while (throttle.wait_turn("clerk")) ++granted;
  // One turn per second, the first one second ahead, up to a minute ahead.
  EXPECT_EQ(granted, 60);
  const auto sleeps = sleeper.sleeps();
  ASSERT_EQ(sleeps.size(), 60u);
  EXPECT_EQ(sleeps.front(), seconds(1));
  EXPECT_EQ(sleeps.back(), seconds(60));
  EXPECT_TRUE(throttle.wait_turn("cashier")) << "other names keep their turn";
  EXPECT_EQ(sleeper.sleeps().size(), 60u);
}

// Holds every sleeper until released, as a real wait holds its command thread.
class HeldSleeper final : public types::Sleeper {
 public:
  void sleep_for(std::chrono::nanoseconds) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false;
};

TEST(ThrottleTurns, OneSlowedAttemptWaitsAtATimeAndOtherNamesNeverWait) {
  types::ManualClock clock;
  HeldSleeper sleeper;
  LoginThrottle throttle(clock, sleeper);
  for (const char* name : {"clerk", "cashier"})
    for (int i = 0; i < 5; ++i) throttle.record(name, Outcome::Failure);
  std::thread first([&] { EXPECT_TRUE(throttle.wait_turn("clerk")); });
  sleeper.wait_entered();
  EXPECT_FALSE(throttle.wait_turn("clerk")) << "a second slowed attempt is refused, not parked on a thread";
  EXPECT_FALSE(throttle.wait_turn("cashier")) << "so is a slowed attempt for another slowed name";
  EXPECT_TRUE(throttle.wait_turn("manager")) << "a name without failures goes straight through";
  sleeper.release();
  first.join();
  EXPECT_TRUE(throttle.wait_turn("cashier")) << "once nobody waits, the next slowed attempt may";
}

}  // namespace
}  // namespace dorvant::usecases
