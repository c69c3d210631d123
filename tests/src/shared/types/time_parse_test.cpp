#include "shared/types/time_parse.hpp"

#include <gtest/gtest.h>

#include "shared/types/time_format.hpp"

namespace dorvant::types {
namespace {

// The parse result in the JSON form, or the parser's text.
template <class F>
std::string outcome(F parse, std::string_view text) {
  auto r = parse(text);
  if (!r) return std::string(time_parse_error_text(r.error()));
  if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, CalendarDate>) {
    return format_calendar_date(*r);
  } else {
    return format_json_time(*r);
  }
}

struct ParseCase {
  const char* text;
  const char* expected;
};

TEST(ParseDatetimeLenient, AcceptedForms) {
  const ParseCase cases[] = {
      {"2024-03-05T10:15:00Z", "2024-03-05T10:15:00Z"},
      {"2024-03-05 10:15:00Z", "2024-03-05T10:15:00Z"},
      {"2024-03-05t10:15:00.250z", "2024-03-05T10:15:00.250Z"},
      {"2024-03-05T13:15:00+03:00", "2024-03-05T10:15:00Z"},
      {"2025-03-01T10:00:00+05:00", "2025-03-01T05:00:00Z"},
      {"2024-03-05T13:15:00+0300", "2024-03-05T10:15:00Z"},
      {"2024-03-05T07:15:00-03:00", "2024-03-05T10:15:00Z"},
      {"2024-03-05T07:15:00\xE2\x88\x92"
       "03:00",
       "2024-03-05T10:15:00Z"},
      {"2024-03-05T10:15:00UTC", "2024-03-05T10:15:00Z"},
      {"2024-03-05T10:15:00 uTc ", "2024-03-05T10:15:00Z"},
      {"2024-03-05T10:15:00 Z", "2024-03-05T10:15:00Z"},
      {"2024-03-05T10:15:00Z \t\n", "2024-03-05T10:15:00Z"},
      {"2024 -03 -05T10 :15 :00Z", "2024-03-05T10:15:00Z"},
      {"2024-  03-05T10:  15:00Z", "2024-03-05T10:15:00Z"},
      {"2024-03-05T10:15:00.123456789123Z", "2024-03-05T10:15:00.123456789Z"},
      {"2024-03-05T10:15:00.1Z", "2024-03-05T10:15:00.100Z"},
      {"2024-03-05T00:30:00+01:00", "2024-03-04T23:30:00Z"},
      {"2024-03-05T10:15:00+23:59", "2024-03-04T10:16:00Z"},
      {"2024-03-05T10:15:00+05 30", "2024-03-05T04:45:00Z"},
      {"2024-12-31T23:59:60Z", "2025-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_datetime_lenient, c.text), c.expected) << c.text;
}

TEST(ParseDatetimeLenient, RefusalsCarryTheParserText) {
  const ParseCase cases[] = {
      {"", "premature end of input"},
      {"2024-03-05", "premature end of input"},
      {"2024-03-05T10:15:00", "premature end of input"},
      {"2024-03-05T10:15", "premature end of input"},
      {"2024-03-05T10:15:00+03", "premature end of input"},
      {"2024-03-05T10:15:00+03:0", "premature end of input"},
      {"2024-03-05T10:15:00.", "premature end of input"},
      {"2024-03-05_10:15:00Z", "input contains invalid characters"},
      {"2024/03/05T10:15:00Z", "input contains invalid characters"},
      {"2024-03-05T10:15:00X", "input contains invalid characters"},
      {"2024-03-05T10:15:00+3:00", "input contains invalid characters"},
      {"2024-03-05T10:15:00.xZ", "input contains invalid characters"},
      {"abc", "input contains invalid characters"},
      {"2024-03-05T10:15:00Z x", "trailing input"},
      {"2024-03-05T10:15:00+03:00:00", "trailing input"},
      {"2024-03-05T10:15:00+24:00", "input is out of range"},
      {"2024-03-05T10:15:00+03:60", "input is out of range"},
      {"2024-13-05T10:15:00Z", "input is out of range"},
      {"2024-02-30T10:15:00Z", "input is out of range"},
      {"2024-03-05T24:00:00Z", "input is out of range"},
      {"2024-03-05T10:60:00Z", "input is out of range"},
      {"2024-03-05T10:15:61Z", "input is out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_datetime_lenient, c.text), c.expected) << c.text;
}

TEST(ParseRfc3339, StrictForm) {
  const ParseCase cases[] = {
      {"2025-03-01T15:04:05+03:00", "2025-03-01T12:04:05Z"},
      {"2025-03-01T12:04:05.900Z", "2025-03-01T12:04:05.900Z"},
      {"2025-03-01t12:04:05z", "2025-03-01T12:04:05Z"},
      {"2025-03-01 12:04:05-01:30", "2025-03-01T13:34:05Z"},
      {"2025-03-01T15:04:05", "premature end of input"},
      {"", "premature end of input"},
      {"2025-03-01T15:04:05+0300", "input contains invalid characters"},
      {"2025-3-01T15:04:05Z", "input contains invalid characters"},
      {" 2025-03-01T15:04:05Z", "input contains invalid characters"},
      {"2025-03-01T15:04:05UTC", "input contains invalid characters"},
      {"2025-03-01T15:04:05Z ", "trailing input"},
      {"2025-03-01T15:04:05+24:00", "input is out of range"},
      {"2025-02-29T15:04:05Z", "input is out of range"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_rfc3339, c.text), c.expected) << c.text;
}

TEST(ParseCalendarDate, FormsAndRefusals) {
  const ParseCase cases[] = {
      {"2025-03-01", "2025-03-01"},
      {"2025-3-1", "2025-03-01"},
      {" 2025-03-01 ", "2025-03-01"},
      {"2025 - 3 - 1", "2025-03-01"},
      {"1-01-01", "0001-01-01"},
      {"+12345-01-01", "+12345-01-01"},
      {"-44-03-15", "-0044-03-15"},
      {"2024-02-29", "2024-02-29"},
      {"2025-13-01", "input is out of range"},
      {"2025-02-31", "input is out of range"},
      {"2025-02-29", "input is out of range"},
      {"2025-00-10", "input is out of range"},
      {"2025-03", "premature end of input"},
      {"2025-03-", "premature end of input"},
      {"", "premature end of input"},
      {"2025/03/01", "input contains invalid characters"},
      {"x2025-03-01", "input contains invalid characters"},
      {"20250-03-01", "input contains invalid characters"},
      {"2025-03-01T00:00:00Z", "trailing input"},
      {"2025-03-011", "trailing input"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_calendar_date, c.text), c.expected) << c.text;
}

TEST(ParseFormat, PatternsWithAndWithoutOffset) {
  auto naive = [](std::string_view t) { return parse_datetime_format(t, "%F %T%.f"); };
  auto zoned = [](std::string_view t) { return parse_datetime_format_with_offset(t, "%F %T%.f%:z"); };
  EXPECT_EQ(outcome(naive, "2024-01-02 03:04:05.5"), "2024-01-02T03:04:05.500Z");
  EXPECT_EQ(outcome(zoned, "2024-01-02 03:04:05+03:00"), "2024-01-02T00:04:05Z");
  EXPECT_EQ(outcome(zoned, "2024-01-02 03:04:05"), "premature end of input");
  auto no_offset = [](std::string_view t) { return parse_datetime_format_with_offset(t, "%F %T"); };
  EXPECT_EQ(outcome(no_offset, "2024-01-02 03:04:05"), "input is not enough for unique date and time");
  auto bad = [](std::string_view t) { return parse_datetime_format(t, "%F %Q"); };
  EXPECT_EQ(outcome(bad, "2024-01-02 03"), "bad or unsupported format string");
  auto date = [](std::string_view t) { return parse_date_format(t, "%d.%m.%Y"); };
  EXPECT_EQ(outcome(date, "01.03.2025"), "2025-03-01");
  EXPECT_EQ(outcome(date, "01.03.2025 x"), "trailing input");
}

TEST(ParseDatetimeLenient, NeverCrashesOnOddBytes) {
  const std::string_view inputs[] = {
      std::string_view("2024-03-05T10:15:00\xE2", 20),
      "\xFF\xFE",
      "-99999999999999999999-01-01T00:00:00Z",
      "+2147483648-01-01T00:00:00Z",
      "262143-12-31T23:59:59-23:59",
  };
  for (auto in : inputs) {
    EXPECT_FALSE(parse_datetime_lenient(in)) << in;
    EXPECT_FALSE(parse_rfc3339(in)) << in;
  }
  EXPECT_EQ(outcome(parse_datetime_lenient, "-99999999999999999999-01-01T00:00:00Z"), "input is out of range");
}

}  // namespace
}  // namespace dorvant::types
