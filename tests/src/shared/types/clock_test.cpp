/*
 * Checks the hand-driven clock and sleeper, which let time-dependent code run without waiting, and
 * the system clock behind the same interface. ManualSleeper moves the ManualClock it was given, so
 * a sleep shows up as a change of time.
 */
#include "shared/types/clock.hpp"

#include <gtest/gtest.h>

namespace dorvant::types {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, MovesOnlyWhenTold) {
  ManualClock clock(*UtcTime::from_unix(1'740'816'900));
  const MonotonicTime m0 = clock.now_monotonic();
  EXPECT_EQ(clock.now_utc(), *UtcTime::from_unix(1'740'816'900));
  clock.advance(1500ms);
  EXPECT_EQ(clock.now_utc(), *UtcTime::from_unix(1'740'816'901, 500'000'000));
  EXPECT_EQ(clock.now_monotonic() - m0, 1500ms);
  clock.set_utc(*UtcTime::from_unix(0));
  EXPECT_EQ(clock.now_utc(), UtcTime{});
  EXPECT_EQ(clock.now_monotonic() - m0, 1500ms);  // wall changes leave monotonic time alone
  // A negative step must not turn monotonic time back.
  clock.advance(-1s);
  EXPECT_EQ(clock.now_monotonic() - m0, 1500ms);
}

TEST(ManualSleeper, RecordsSleepsAndAdvancesTheClock) {
  ManualClock clock;
  ManualSleeper sleeper(clock);
  Sleeper& s = sleeper;
  s.sleep_for(200ms);
  s.sleep_for(3s);
  EXPECT_EQ(sleeper.sleeps(), (std::vector<std::chrono::nanoseconds>{200ms, 3s}));
  // The clock starts at the Unix epoch, so 200ms + 3s reads as 3.2 s.
  EXPECT_EQ(clock.now_utc(), *UtcTime::from_unix(3, 200'000'000));
}

TEST(SystemClock, WallTimeIsCurrentAndMonotonicDoesNotGoBack) {
  const Clock& clock = SystemClock::instance();
  const auto before = std::chrono::system_clock::now();
  const UtcTime now = clock.now_utc();
  // The difference is taken in whole seconds, so the slack covers a second boundary between the
  // two readings.
  EXPECT_LE(std::chrono::abs(now.sys_seconds() - std::chrono::floor<std::chrono::seconds>(before)), 2s);
  const MonotonicTime a = clock.now_monotonic();
  EXPECT_LE(a, clock.now_monotonic());
}

}  // namespace
}  // namespace dorvant::types
