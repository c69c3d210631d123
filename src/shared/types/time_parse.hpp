#pragma once
// Parsers of date-time and calendar-date texts. Their failures carry the parser's own texts,
// which reach users unchanged (see time_parse_error_text).

#include <expected>
#include <string_view>

#include "shared/types/time.hpp"

namespace dorvant::types {

enum class TimeParseError {
  OutOfRange,  // "input is out of range"
  Impossible,  // "no possible date and time matching input"
  NotEnough,   // "input is not enough for unique date and time"
  Invalid,     // "input contains invalid characters"
  TooShort,    // "premature end of input"
  TooLong,     // "trailing input"
  BadFormat,   // "bad or unsupported format string"
};

std::string_view time_parse_error_text(TimeParseError e);

// The date-time kind of JSON fields: date, "T"/"t"/blank, time with an optional fraction, then a
// required offset ("Z"/"z", "UTC" in any case, or +/-/U+2212 hh[:]mm). White space may stand
// before the numbers, hyphens and colons, before the offset and at the end. The offset is applied
// and dropped; an offset of 24 hours or more is refused.
std::expected<UtcTime, TimeParseError> parse_datetime_lenient(std::string_view text);

// Strict RFC 3339: YYYY-MM-DD, "T"/"t"/blank, HH:MM:SS, optional fraction, "Z"/"z" or
// +/-hh:mm; nothing before or after.
std::expected<UtcTime, TimeParseError> parse_rfc3339(std::string_view text);

// The calendar-date kind: year "-" month "-" day; the year as one to four digits or a sign and
// any digits, month and day one or two digits; white space around each number; must exist.
std::expected<CalendarDate, TimeParseError> parse_calendar_date(std::string_view text);

// strftime-like parsing of a whole text. Supported: %Y %m %d %H %M %S, %F (%Y-%m-%d),
// %T (%H:%M:%S), %R (%H:%M), %.f (optional "." and fraction digits), %:z (offset +hh:mm),
// %% ; a blank in the pattern matches any white space; other characters match themselves.
// Numbers may be preceded by white space. Without %:z the wall time is read as UTC
// (parse_datetime_format) or the parse fails with NotEnough (parse_datetime_format_with_offset).
std::expected<UtcTime, TimeParseError> parse_datetime_format(std::string_view text, std::string_view pattern);
std::expected<UtcTime, TimeParseError> parse_datetime_format_with_offset(std::string_view text,
                                                                         std::string_view pattern);
std::expected<CalendarDate, TimeParseError> parse_date_format(std::string_view text, std::string_view pattern);

}  // namespace dorvant::types
