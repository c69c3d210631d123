/*
 * Checks reading and writing of UTC times and calendar dates as JSON strings, and how both look in
 * records and diagnostic text. Tables drive single values through read and write, with the written
 * form or the error in one column. Errors read from a parsed value carry no position; the one read
 * straight from text does.
 */
#include "shared/types/json_time.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shared/types/record.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

struct IntegrationPeriodDTO {
  CalendarDate from;
  CalendarDate to;
  bool apply = false;
};
DORVANT_RECORD(IntegrationPeriodDTO, from, to, apply)

struct PhotoEntity {
  std::optional<std::string> id;
  UtcTime d_created;
};
DORVANT_RECORD(PhotoEntity, id, d_created)

struct TimeCase {
  std::string json;
  std::string result;  // written form, or the error
};

TEST(JsonTimeTest, DateTimeKind) {
  // An offset is folded into UTC, so 13:15 at +03:00 is written as 10:15Z. A space or a small t
  // may stand between date and time, but not an underscore, and a time without an offset counts as
  // ending too early.
  const TimeCase cases[] = {
      {R"("2024-03-05T10:15:00Z")", R"("2024-03-05T10:15:00Z")"},
      {R"("2024-03-05 10:15:00Z")", R"("2024-03-05T10:15:00Z")"},
      {R"("2024-03-05t10:15:00.250z")", R"("2024-03-05T10:15:00.250Z")"},
      {R"("2024-03-05T13:15:00+03:00")", R"("2024-03-05T10:15:00Z")"},
      {R"("2025-03-01T10:00:00+05:00")", R"("2025-03-01T05:00:00Z")"},
      {R"("2024-03-05T10:15:00.000001Z")", R"("2024-03-05T10:15:00.000001Z")"},
      {R"("2024-03-05T10:15:00")", "premature end of input"},
      {R"("2024-03-05_10:15:00Z")", "input contains invalid characters"},
      {"20240305", "invalid type: integer `20240305`, expected an RFC 3339 formatted date and time string"},
      {"null", "invalid type: null, expected an RFC 3339 formatted date and time string"},
  };
  for (const auto& c : cases) {
    auto t = read_json_value<UtcTime>(*parse_json(c.json));
    EXPECT_EQ(t ? write_json(*t) : t.error().message, c.result) << c.json;
  }
}

TEST(JsonTimeTest, CalendarDateKind) {
  // Dates may have one-digit months and days and blanks around them; the written form pads the
  // digits. A full timestamp is refused, not cut to its date.
  const TimeCase cases[] = {
      {R"("2025-3-1")", R"("2025-03-01")"},
      {R"(" 2025-03-01 ")", R"("2025-03-01")"},
      {R"("2025-13-01")", "input is out of range"},
      {R"("2025-03")", "premature end of input"},
      {R"("2025-03-01T00:00:00Z")", "trailing input"},
      {"20250301", "invalid type: integer `20250301`, expected a formatted date string"},
  };
  for (const auto& c : cases) {
    auto d = read_json_value<CalendarDate>(*parse_json(c.json));
    EXPECT_EQ(d ? write_json(*d) : d.error().message, c.result) << c.json;
  }
}

TEST(JsonTimeTest, DiagnosticForms) {
  auto p = read_json_text<IntegrationPeriodDTO>(R"({"from":"2024-05-01","to":"2024-05-31","apply":true})");
  ASSERT_TRUE(p);
  EXPECT_EQ(debug_text(*p), "IntegrationPeriodDTO { from: 2024-05-01, to: 2024-05-31, apply: true }");
  auto photo = read_json_text<PhotoEntity>(R"({"d_created":"2024-05-01T10:20:30.5Z","id":null})");
  ASSERT_TRUE(photo);
  EXPECT_EQ(debug_text(*photo), "PhotoEntity { id: None, d_created: 2024-05-01T10:20:30.500Z }");
  // The fraction is written in groups of three digits, .5 as .500, and members follow the declared
  // order, not that of the input.
  EXPECT_EQ(write_json(*photo), R"({"id":null,"d_created":"2024-05-01T10:20:30.500Z"})");
  // Column 25 is the closing quote of the date: the error is placed where the string has been read
  // in full.
  EXPECT_EQ(read_json_text<PhotoEntity>(R"({"d_created":"2024-05-01"})").error().message,
            "premature end of input at line 1 column 25");
}

}  // namespace
}  // namespace dorvant::types
