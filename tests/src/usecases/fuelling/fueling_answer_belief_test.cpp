// Which totaliser readings the answer path believes: at or past the record's reach within what
// the nozzle could pour since, read past the protocol's width when it wrapped; never below the
// reach, never past the flow bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "usecases/fuelling/fueling_nozzle_state.hpp"

namespace dorvant::usecases {
namespace {

using namespace std::chrono_literals;

TEST(TotaliserBelief, AReadingIsBelievedOnlyWhenItCanBeTrue) {
  constexpr std::uint64_t kShelf = std::uint64_t{1} << 32;
  constexpr std::uint64_t kTenDigits = 10'000'000'000ULL;
  const std::uint64_t bound = totaliser_flow_bound(10s);
  struct Case {
    const char* what;
    std::uint64_t raw;
    std::optional<std::uint64_t> reach;
    std::optional<std::uint64_t> width;
    bool believed;
    std::uint64_t volume;
  };
  const Case cases[] = {
      {"no record yet: the first reading", 123'456, std::nullopt, kTenDigits, true, 123'456},
      {"the reach itself", 50'000, 50'000, kTenDigits, true, 50'000},
      {"a pour past it", 50'300, 50'000, kTenDigits, true, 50'300},
      {"the most the nozzle could pour", 50'000 + bound, 50'000, kTenDigits, true, 50'000 + bound},
      {"one hundredth past that", 50'001 + bound, 50'000, kTenDigits, false, 50'001 + bound},
      {"stale: below the reach", 49'700, 50'000, kTenDigits, false, 49'700},
      {"zero", 0, 50'000, kTenDigits, false, 0},
      {"absurd, cut to four bytes", 813'503'550'214ULL % kShelf, 50'000, kShelf, false, 813'503'550'214ULL % kShelf},
      {"across the wrap", 150, kShelf - 150, kShelf, true, kShelf + 150},
      {"after the wrap, read on", 450, kShelf + 150, kShelf, true, kShelf + 450},
      {"below the reach after the wrap", 100, kShelf + 150, kShelf, false, 100},
      {"across the wrap, the width unknown", 150, kShelf - 150, std::nullopt, false, 150},
  };
  for (const auto& c : cases) {
    const auto belief = believe_reading(c.raw, c.reach, bound, c.width);
    EXPECT_EQ(belief.believed, c.believed) << c.what;
    EXPECT_EQ(belief.volume, c.volume) << c.what;
  }
  // The bound grows with the time since the newest reading, from a minute's pour up.
  EXPECT_EQ(totaliser_flow_bound(0s), kNozzleFlowBound * kNozzleFlowSlackSeconds);
  EXPECT_EQ(totaliser_flow_bound(-5s), totaliser_flow_bound(0s));
  EXPECT_EQ(totaliser_flow_bound(40s) - totaliser_flow_bound(0s), kNozzleFlowBound * 40);
  // A nozzle's own bound in litres a minute, rounded up to the hundredth.
  EXPECT_EQ(totaliser_flow_bound(0s, kNozzleFlowLitresAMinute), totaliser_flow_bound(0s));
  EXPECT_EQ(totaliser_flow_bound(0s, 60), 1000u);
  EXPECT_EQ(totaliser_flow_bound(20s, 60), 3000u);
  EXPECT_EQ(totaliser_flow_bound(0s, 1), 17u);
  EXPECT_EQ(totaliser_flow_bound(2s, 1000), 20000u);
}

}  // namespace
}  // namespace dorvant::usecases
