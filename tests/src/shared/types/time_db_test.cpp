#include "shared/types/time_db.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "shared/types/time_format.hpp"

namespace dorvant::types {
namespace {

std::string text_outcome(std::string_view stored) {
  auto r = decode_db_time_text(stored);
  return r ? format_json_time(*r) : r.error();
}

TEST(DecodeDbTimeText, RfcThenTheTwelveSqliteForms) {
  struct Case {
    const char* stored;
    const char* expected;
  };
  const Case cases[] = {
      {"2025-03-01T08:15:00.250+00:00", "2025-03-01T08:15:00.250Z"},
      {"2024-05-01T10:20:30+05:00", "2024-05-01T05:20:30Z"},
      {"2024-01-02 03:04:05", "2024-01-02T03:04:05Z"},
      {"2024-01-02 03:04:05+03:00", "2024-01-02T00:04:05Z"},
      {"2024-01-02 03:04:05.123456", "2024-01-02T03:04:05.123456Z"},
      {"2024-05-01 10:20", "2024-05-01T10:20:00Z"},
      {"2024-05-01 10:20Z", "2024-05-01T10:20:00Z"},
      {"2024-05-01 10:20+01:00", "2024-05-01T09:20:00Z"},
      {"2024-05-01 10:20:30Z", "2024-05-01T10:20:30Z"},
      {"2024-05-01 10:20:30.5-02:00", "2024-05-01T12:20:30.500Z"},
      {"2024-05-01T10:20", "2024-05-01T10:20:00Z"},
      {"2024-05-01T10:20Z", "2024-05-01T10:20:00Z"},
      {"2024-05-01T10:20+01:00", "2024-05-01T09:20:00Z"},
      {"2024-05-01T10:20:30", "2024-05-01T10:20:30Z"},
      {"2024-05-01T10:20:30.75", "2024-05-01T10:20:30.750Z"},
      {"2026-01-01 10:00:00", "2026-01-01T10:00:00Z"},
      {"yesterday", "invalid datetime: yesterday"},
      {"", "invalid datetime: "},
      {"CURRENT_TIMESTAMP", "invalid datetime: CURRENT_TIMESTAMP"},
      {"2024-05-01", "invalid datetime: 2024-05-01"},
      {"2024-02-30 10:20:30", "invalid datetime: 2024-02-30 10:20:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_outcome(c.stored), c.expected) << c.stored;
}

TEST(DecodeDbTime, IntegerSecondsAndRealJulianDays) {
  EXPECT_EQ(format_json_time(*decode_db_time_integer(0)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_json_time(*decode_db_time_integer(1'740'816'900)), "2025-03-01T08:15:00Z");
  EXPECT_EQ(format_json_time(*decode_db_time_integer(-86'400)), "1969-12-31T00:00:00Z");
  EXPECT_EQ(decode_db_time_integer(INT64_MAX).error(), "invalid datetime: 9223372036854775807");

  EXPECT_EQ(format_json_time(*decode_db_time_real(2'440'587.5)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_json_time(*decode_db_time_real(2'440'588.0)), "1970-01-01T12:00:00Z");
  EXPECT_EQ(format_json_time(*decode_db_time_real(2'440'587.5 + 1.0 / 1024)), "1970-01-01T00:01:24.375Z");
  EXPECT_EQ(format_json_time(*decode_db_time_real(2'440'587.5 - 1.0 / 1024)), "1969-12-31T23:58:35.625Z");
  EXPECT_EQ(decode_db_time_real(1e300, "1.0e+300").error(), "invalid datetime: 1.0e+300");
  EXPECT_EQ(decode_db_time_real(std::numeric_limits<double>::quiet_NaN(), "NaN").error(), "invalid datetime: NaN");
  EXPECT_EQ(decode_db_time_real(1e300).error(), "invalid datetime: 1e+300");
}

TEST(DecodeDbTime, RowStampsReadBackExactly) {
  for (std::uint32_t ns : {0u, 250'000'000u, 1'000u, 7u}) {
    const UtcTime t = *UtcTime::from_unix(1'740'816'900, ns);
    EXPECT_EQ(decode_db_time_text(format_row_time(t)), t);
  }
}

}  // namespace
}  // namespace dorvant::types
