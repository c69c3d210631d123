#pragma once
// Written forms of instants and dates (all in UTC; the local-zone forms are in time_local.hpp).

#include <string>
#include <string_view>

#include "shared/types/time.hpp"

namespace dorvant::types {

// Row stamp: "2025-03-01T08:15:00.250+00:00". The fraction is left out when the nanoseconds are
// zero, else 3, 6 or 9 digits (the fewest that show it exactly); the zone is always "+00:00".
std::string format_row_time(const UtcTime& t);

// JSON and front-end form: "2025-03-01T08:15:00.250Z", fraction as in format_row_time.
// A year outside 0..9999 is written with its sign and at least four digits ("+10000", "-0001").
std::string format_json_time(const UtcTime& t);

// Whole seconds, fraction cut off (never rounded): "2025-03-01T12:04:05Z".
std::string rfc3339_utc(const UtcTime& t);

// Log stamp: exactly six fraction digits, "2026-03-01T08:15:00.250000Z".
std::string format_log_time(const UtcTime& t);

// "2025-03-01" (wide years as in format_json_time).
std::string format_calendar_date(const CalendarDate& d);

// strftime-like rendering of a UTC wall time. Supported: %Y (four digits, or sign and at least
// four), %m %d %H %M %S (two digits), %F (%Y-%m-%d), %T (%H:%M:%S), %R (%H:%M), %f (seconds
// with three fraction digits, "05.250"), %% ; any other character is copied.
std::string format_utc(const UtcTime& t, std::string_view pattern);

}  // namespace dorvant::types
