#include "shared/types/time.hpp"

#include <gtest/gtest.h>

namespace dorvant::types {
namespace {

using namespace std::chrono_literals;

UtcTime at_unix(std::int64_t s, std::uint32_t ns = 0) { return *UtcTime::from_unix(s, ns); }

TEST(CalendarDate, DaysRoundTripAcrossEraAndLeapBoundaries) {
  struct Case {
    CalendarDate date;
    std::int64_t days;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 0},       {{1969, 12, 31}, -1},  {{2000, 2, 29}, 11'016},  {{2024, 2, 29}, 19'782},
      {{1900, 3, 1}, -25'508}, {{0, 1, 1}, -719'528}, {{-1, 12, 31}, -719'529}, {{2262, 4, 11}, 106'751},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.days_since_epoch(), c.days) << c.date.year;
    EXPECT_EQ(CalendarDate::from_days_since_epoch(c.days), c.date) << c.days;
  }
}

TEST(CalendarDate, FromYmdRefusesDatesThatDoNotExist) {
  EXPECT_TRUE(CalendarDate::from_ymd(2024, 2, 29));
  EXPECT_FALSE(CalendarDate::from_ymd(2025, 2, 29));
  EXPECT_FALSE(CalendarDate::from_ymd(1900, 2, 29));
  EXPECT_TRUE(CalendarDate::from_ymd(2000, 2, 29));
  EXPECT_FALSE(CalendarDate::from_ymd(2025, 4, 31));
  EXPECT_FALSE(CalendarDate::from_ymd(2025, 13, 1));
  EXPECT_FALSE(CalendarDate::from_ymd(2025, 0, 1));
  EXPECT_FALSE(CalendarDate::from_ymd(CalendarDate::max_year + 1, 1, 1));
}

TEST(CalendarDate, NextDayAndWeekday) {
  EXPECT_EQ(CalendarDate({2024, 12, 31}).next_day(), (CalendarDate{2025, 1, 1}));
  EXPECT_EQ(CalendarDate({2024, 2, 28}).next_day(), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(CalendarDate({2025, 3, 1}).previous_day(), (CalendarDate{2025, 2, 28}));
  EXPECT_FALSE(CalendarDate({CalendarDate::max_year, 12, 31}).next_day());
  EXPECT_EQ(CalendarDate({2025, 3, 3}).weekday_from_monday(), 0u);    // Monday
  EXPECT_EQ(CalendarDate({1970, 1, 1}).weekday_from_monday(), 3u);    // Thursday
  EXPECT_EQ(CalendarDate({1969, 12, 28}).weekday_from_monday(), 6u);  // Sunday
}

TEST(UtcTime, ArithmeticCarriesAcrossSecondsAndBeforeTheEpoch) {
  EXPECT_EQ(at_unix(10, 900'000'000) + 200ms, at_unix(11, 100'000'000));
  EXPECT_EQ(at_unix(0) - 1ns, at_unix(-1, 999'999'999));
  EXPECT_EQ(at_unix(0) - 1500ms, at_unix(-2, 500'000'000));
  EXPECT_EQ(at_unix(5, 1) - at_unix(3, 2), 1'999'999'999ns);
  EXPECT_EQ(at_unix(3, 2) - at_unix(5, 1), -1'999'999'999ns);
  EXPECT_LT(at_unix(-1, 999'999'999), at_unix(0));
}

TEST(UtcTime, ConvertsToAndFromSystemTime) {
  const auto tp = UtcTime::SysNanos{-1ns};
  EXPECT_EQ(UtcTime::from_sys(tp), at_unix(-1, 999'999'999));
  EXPECT_EQ(UtcTime::from_sys(tp).to_sys(), tp);
  EXPECT_FALSE(UtcTime::from_date_time({3000, 1, 1}, 0, 0, 0)->to_sys());
  EXPECT_EQ(at_unix(-1, 999'999'999).unix_millis(), -1);
}

TEST(UtcTime, DateAndSecondsOfDay) {
  const UtcTime t = *UtcTime::from_date_time({1969, 12, 31}, 23, 59, 58, 5);
  EXPECT_EQ(t.utc_date(), (CalendarDate{1969, 12, 31}));
  EXPECT_EQ(t.seconds_of_day(), 86'398u);
  EXPECT_EQ(t.truncated_to_seconds(), at_unix(-2));
  EXPECT_FALSE(UtcTime::from_unix(0, 1'000'000'000));
  EXPECT_FALSE(UtcTime::from_unix(UtcTime::max().unix_seconds() + 1));
}

}  // namespace
}  // namespace dorvant::types
