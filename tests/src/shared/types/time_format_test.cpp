#include "shared/types/time_format.hpp"

#include <gtest/gtest.h>

namespace dorvant::types {
namespace {

UtcTime utc(CalendarDate d, unsigned h, unsigned m, unsigned s, std::uint32_t ns = 0) {
  return *UtcTime::from_date_time(d, h, m, s, ns);
}

TEST(TimeFormat, FractionTakesTheFewestOfThreeSixOrNineDigits) {
  struct Case {
    std::uint32_t nanos;
    const char* json;
    const char* row;
  };
  const Case cases[] = {
      {0, "2026-01-31T23:59:59Z", "2026-01-31T23:59:59+00:00"},
      {123'000'000, "2026-01-31T23:59:59.123Z", "2026-01-31T23:59:59.123+00:00"},
      {250'000'000, "2026-01-31T23:59:59.250Z", "2026-01-31T23:59:59.250+00:00"},
      {1'000, "2026-01-31T23:59:59.000001Z", "2026-01-31T23:59:59.000001+00:00"},
      {123'456'000, "2026-01-31T23:59:59.123456Z", "2026-01-31T23:59:59.123456+00:00"},
      {1, "2026-01-31T23:59:59.000000001Z", "2026-01-31T23:59:59.000000001+00:00"},
      {999'999'999, "2026-01-31T23:59:59.999999999Z", "2026-01-31T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    const UtcTime t = utc({2026, 1, 31}, 23, 59, 59, c.nanos);
    EXPECT_EQ(format_json_time(t), c.json);
    EXPECT_EQ(format_row_time(t), c.row);
  }
}

TEST(TimeFormat, YearsOutsideFourDigitsCarryTheirSign) {
  EXPECT_EQ(format_json_time(utc({0, 1, 1}, 0, 0, 0)), "0000-01-01T00:00:00Z");
  EXPECT_EQ(format_json_time(utc({9999, 12, 31}, 23, 59, 59)), "9999-12-31T23:59:59Z");
  EXPECT_EQ(format_json_time(utc({10000, 1, 1}, 0, 0, 0)), "+10000-01-01T00:00:00Z");
  EXPECT_EQ(format_json_time(utc({-1, 1, 1}, 0, 0, 0)), "-0001-01-01T00:00:00Z");
  EXPECT_EQ(format_row_time(utc({-12345, 6, 7}, 1, 2, 3)), "-12345-06-07T01:02:03+00:00");
  EXPECT_EQ(format_calendar_date({2025, 3, 1}), "2025-03-01");
  EXPECT_EQ(format_calendar_date({-5, 3, 1}), "-0005-03-01");
}

TEST(TimeFormat, WholeSecondFormsCutTheFraction) {
  const UtcTime t = utc({2025, 3, 1}, 23, 59, 59, 999'999'999);
  EXPECT_EQ(rfc3339_utc(t), "2025-03-01T23:59:59Z");
  EXPECT_EQ(rfc3339_utc(utc({2025, 3, 1}, 12, 4, 5, 900'000'000)), "2025-03-01T12:04:05Z");
  EXPECT_EQ(format_log_time(t), "2025-03-01T23:59:59.999999Z");
  EXPECT_EQ(format_log_time(utc({2026, 3, 1}, 8, 15, 0)), "2026-03-01T08:15:00.000000Z");
  EXPECT_EQ(format_log_time(utc({2026, 3, 1}, 8, 15, 0, 250'000'000)), "2026-03-01T08:15:00.250000Z");
}

TEST(TimeFormat, PatternForms) {
  const UtcTime t = utc({2025, 3, 1}, 8, 5, 9, 250'000'000);
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2025-03-01 08:05:09"},
      {"%d.%m.%Y %H:%M:%S", "01.03.2025 08:05:09"},
      {"%d.%m.%Y %H:%M", "01.03.2025 08:05"},
      {"%Y-%m-%d", "2025-03-01"},
      {"%H:%M:%S", "08:05:09"},
      {"%FT%T", "2025-03-01T08:05:09"},
      {"%Y-%m-%dT%H:%M:%fZ", "2025-03-01T08:05:09.250Z"},
      {"app.log.%F", "app.log.2025-03-01"},
      {"100%% %R", "100% 08:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_utc(t, c.pattern), c.text) << c.pattern;
}

}  // namespace
}  // namespace dorvant::types
