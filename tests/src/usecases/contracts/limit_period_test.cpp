/*
 * Checks by table where limit_period_start puts the beginning of a total, day, week or month
 * limit, comparing the result as formatted text so that the UTC offset counts too.
 */
#include "usecases/contracts/limit_period.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::usecases {
namespace {

using records::LimitPeriodType;

TEST(LimitPeriodTest, PeriodStartsOnTheUtcCalendar) {
  struct PeriodCase {
    LimitPeriodType period;
    std::string now, expected;
  };
  // Total must return this moment untouched, so it carries a time of day and milliseconds that
  // cutting to a calendar day would lose.
  const std::string d_begin = "2026-01-15T07:30:15.250+00:00";
  const std::vector<PeriodCase> cases = {
      {LimitPeriodType::Total, "2026-03-08T12:00:00+00:00", d_begin},
      {LimitPeriodType::Day, "2026-03-08T00:00:05+00:00", "2026-03-08T00:00:00+00:00"},
      {LimitPeriodType::Day, "2026-03-08T23:59:59.999+00:00", "2026-03-08T00:00:00+00:00"},
      // 2026-03-08 is a Sunday: the week began six days earlier
      {LimitPeriodType::Week, "2026-03-08T18:00:00+00:00", "2026-03-02T00:00:00+00:00"},
      {LimitPeriodType::Week, "2026-03-02T00:00:00+00:00", "2026-03-02T00:00:00+00:00"},
      {LimitPeriodType::Week, "2026-01-01T09:00:00+00:00", "2025-12-29T00:00:00+00:00"},
      {LimitPeriodType::Month, "2026-03-01T00:00:00+00:00", "2026-03-01T00:00:00+00:00"},
      {LimitPeriodType::Month, "2026-02-28T22:00:00+00:00", "2026-02-01T00:00:00+00:00"},
      // a station east of UTC at local 02:00 on the 1st is still on the last day of the month
      {LimitPeriodType::Month, "2026-04-01T02:00:00+05:00", "2026-03-01T00:00:00+00:00"},
  };
  const auto begin = *types::parse_rfc3339(d_begin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    const auto now = types::parse_rfc3339(c.now);
    // Stops the test here on a failed parse, since now is dereferenced next.
    ASSERT_TRUE(now);
    // In the last row 02:00 at +05:00 is 21:00 UTC on 31 March, hence 1 March.
    EXPECT_EQ(types::format_row_time(limit_period_start(c.period, *now, begin)), c.expected);
  }
}

}  // namespace
}  // namespace dorvant::usecases
