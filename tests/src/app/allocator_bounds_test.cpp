#include "app/allocator_bounds.hpp"

#include <gtest/gtest.h>

namespace dorvant::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(AllocatorTrim, ABurstIsTrimmedOnceItIsOverAndASteadyLoadNowAndThen) {
  struct Case {
    int still_running;
    std::chrono::steady_clock::duration since_last_trim;
    bool due;
  };
  const Case cases[] = {
      {0, kTrimAtMostEvery, true},                     // the burst is over
      {0, kTrimAtMostEvery - milliseconds(1), false},  // the last trim is too recent
      {0, seconds(0), false},
      {1, kTrimAtMostEvery, false},  // others still run: the burst goes on
      {3, kTrimAtLeastEvery - milliseconds(1), false},
      {3, kTrimAtLeastEvery, true},  // a load that never pauses
      {0, kTrimAtLeastEvery * 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_due(c.still_running, c.since_last_trim), c.due)
        << c.still_running << " running, " << std::chrono::duration_cast<milliseconds>(c.since_last_trim).count()
        << " ms since the last trim";
  }
}

}  // namespace
}  // namespace dorvant::app
