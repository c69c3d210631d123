#include "shared/types/time_local.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

// Sets TZ for one test and puts the former value back afterwards.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }
  static void zone(const char* name) { ::setenv("TZ", name, 1); }

 private:
  std::optional<std::string> saved_;
};

UtcTime at(const char* text) { return *parse_rfc3339(text); }
std::string z(const UtcTime& t) { return format_json_time(t); }

TEST_F(LocalZone, ZoneIsReadAnewFromTz) {
  zone("Asia/Tashkent");
  EXPECT_EQ(local_zone_name(), "Asia/Tashkent");
  zone(":Europe/Berlin");
  EXPECT_EQ(local_zone_name(), "Europe/Berlin");
  zone("/usr/share/zoneinfo/America/New_York");
  EXPECT_EQ(local_zone_name(), "America/New_York");
  zone("No/Such_Zone");
  EXPECT_EQ(local_zone_name(), "UTC");
  EXPECT_EQ(local_rfc3339(at("2025-03-10T09:15:42Z")), "2025-03-10T09:15:42+00:00");
  zone("");
  EXPECT_EQ(local_zone_name(), "UTC");
}

TEST_F(LocalZone, LocalRfc3339WritesWholeSecondsAndTheNumericOffset) {
  struct Case {
    const char* zone;
    const char* instant;
    const char* text;
  };
  const Case cases[] = {
      {"Asia/Tashkent", "2025-03-10T09:15:42.870Z", "2025-03-10T14:15:42+05:00"},
      {"UTC", "2025-03-10T09:15:42.870Z", "2025-03-10T09:15:42+00:00"},
      {"UTC", "2025-03-10T23:59:59.999Z", "2025-03-10T23:59:59+00:00"},
      {"Asia/Tashkent", "2025-12-31T20:00:00Z", "2026-01-01T01:00:00+05:00"},
      {"America/Sao_Paulo", "2025-03-10T09:15:42Z", "2025-03-10T06:15:42-03:00"},
      {"America/New_York", "2025-03-09T06:00:00Z", "2025-03-09T01:00:00-05:00"},
      {"America/New_York", "2025-03-09T08:00:00Z", "2025-03-09T04:00:00-04:00"},
      {"Asia/Kolkata", "2025-03-10T00:00:00Z", "2025-03-10T05:30:00+05:30"},
  };
  for (const auto& c : cases) {
    zone(c.zone);
    EXPECT_EQ(local_rfc3339(at(c.instant)), c.text) << c.zone << " " << c.instant;
  }
}

// A zone found once writes each instant as local_rfc3339 does, its last second kept for the next
// instant of that second and written anew for any other.
TEST_F(LocalZone, AZoneFoundOnceWritesEachInstantAsLocalRfc3339) {
  zone("Asia/Tashkent");
  const auto found = ::dorvant::types::LocalZone::now();
  for (const char* instant :
       {"2025-03-10T09:15:42.100Z", "2025-03-10T09:15:42.900Z", "2025-03-10T09:15:43Z", "2025-03-10T09:15:42.500Z",
        "1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59Z", "1970-01-01T00:00:00Z"})
    EXPECT_EQ(found.rfc3339(at(instant)), local_rfc3339(at(instant))) << instant;
  EXPECT_EQ(found.rfc3339(at("2025-03-10T09:15:42.999Z")), "2025-03-10T14:15:42+05:00");
}

TEST_F(LocalZone, LocalWallForms) {
  zone("Europe/Berlin");
  const UtcTime t = at("2025-07-01T22:30:05Z");
  EXPECT_EQ(format_local(t, "%d.%m.%Y %H:%M:%S"), "02.07.2025 00:30:05");
  EXPECT_EQ(local_date(t), (CalendarDate{2025, 7, 2}));
  EXPECT_EQ(local_offset_at(t), std::chrono::hours{2});
  EXPECT_EQ(z(local_wall_to_utc({2025, 7, 2}, 0, 30, 5)), "2025-07-01T22:30:05Z");
}

TEST_F(LocalZone, LocalMidnightAcrossDaylightChanges) {
  struct Case {
    const char* zone;
    CalendarDate date;
    const char* midnight;
  };
  const Case cases[] = {
      {"Asia/Tashkent", {2025, 5, 1}, "2025-04-30T19:00:00Z"},
      {"America/New_York", {2025, 3, 9}, "2025-03-09T05:00:00Z"},
      {"America/New_York", {2025, 3, 10}, "2025-03-10T04:00:00Z"},
      // Clock set back from 01:00 to 00:00: midnight twice, the earlier one counts.
      {"America/Havana", {2024, 11, 3}, "2024-11-03T04:00:00Z"},
      // Clock jumps at 00:00 to 01:00: midnight is the instant of the jump.
      {"America/Havana", {2024, 3, 10}, "2024-03-10T05:00:00Z"},
      // Clock jumps from 23:30 to 00:30: midnight read as UTC.
      {"America/Toronto", {1919, 3, 31}, "1919-03-31T00:00:00Z"},
  };
  for (const auto& c : cases) {
    zone(c.zone);
    EXPECT_EQ(z(local_midnight_utc(c.date)), c.midnight) << c.zone << " " << format_calendar_date(c.date);
  }
}

std::vector<std::string> windows(const CalendarDate& first, const CalendarDate& last) {
  std::vector<std::string> out;
  const auto split = split_period_into_days(first, last);
  EXPECT_TRUE(split.has_value());
  if (!split) return out;
  for (const DayWindow& w : *split) out.push_back(z(w.start) + "/" + z(w.end));
  return out;
}

TEST_F(LocalZone, SplitPeriodIntoDays) {
  zone("Asia/Tashkent");
  EXPECT_EQ(windows({2025, 5, 1}, {2025, 5, 1}), std::vector<std::string>{"2025-04-30T19:00:00Z/2025-05-01T19:00:00Z"});
  EXPECT_TRUE(windows({2025, 5, 2}, {2025, 5, 1}).empty());
  EXPECT_EQ(windows({2025, 1, 30}, {2025, 2, 2}).size(), 4u);
  EXPECT_EQ(windows({2024, 12, 31}, {2025, 1, 1}),
            (std::vector<std::string>{"2024-12-30T19:00:00Z/2024-12-31T19:00:00Z",
                                      "2024-12-31T19:00:00Z/2025-01-01T19:00:00Z"}));
  EXPECT_EQ(windows({2024, 2, 28}, {2024, 3, 1}),
            (std::vector<std::string>{"2024-02-27T19:00:00Z/2024-02-28T19:00:00Z",
                                      "2024-02-28T19:00:00Z/2024-02-29T19:00:00Z",
                                      "2024-02-29T19:00:00Z/2024-03-01T19:00:00Z"}));

  zone("Europe/Berlin");
  EXPECT_EQ(windows({2025, 3, 29}, {2025, 3, 31}),
            (std::vector<std::string>{"2025-03-28T23:00:00Z/2025-03-29T23:00:00Z",
                                      "2025-03-29T23:00:00Z/2025-03-30T22:00:00Z",
                                      "2025-03-30T22:00:00Z/2025-03-31T22:00:00Z"}));
  EXPECT_EQ(windows({2025, 10, 26}, {2025, 10, 26}),
            std::vector<std::string>{"2025-10-25T22:00:00Z/2025-10-26T23:00:00Z"});

  const CalendarDate last{CalendarDate::max_year, 12, 31};
  EXPECT_EQ(split_period_into_days(last, last).error(), "дата в пределах");
}

TEST_F(LocalZone, RowTimeOrNow) {
  zone("Asia/Tashkent");
  const UtcTime now = at("2025-06-01T07:00:00.5Z");
  EXPECT_EQ(row_time_or_now("2025-03-01T10:00:00Z", now), "2025-03-01T15:00:00+05:00");
  EXPECT_EQ(row_time_or_now("2025-03-01T10:00:00.999+01:00", now), "2025-03-01T14:00:00+05:00");
  EXPECT_EQ(row_time_or_now(std::nullopt, now), "2025-06-01T12:00:00+05:00");
  EXPECT_EQ(row_time_or_now("", now), "2025-06-01T12:00:00+05:00");
  EXPECT_EQ(row_time_or_now("2025-03-01 10:00:00", now), "2025-06-01T12:00:00+05:00");
}

}  // namespace
}  // namespace dorvant::types
