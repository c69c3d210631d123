#pragma once
// Reading a UTC date-time column back from SQLite, by the storage class SQLite reports.
// Failures carry the decoder's text "invalid datetime: " followed by the stored value as text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shared/types/time.hpp"

namespace dorvant::types {

// TEXT: strict RFC 3339 first, then the usual SQLite forms ("2024-01-02 03:04:05",
// "2024-01-02 03:04", "...Z", "...+03:00", the same with "T"); a form without offset is UTC.
std::expected<UtcTime, std::string> decode_db_time_text(std::string_view text);

// INTEGER: seconds since 1970-01-01T00:00:00Z.
std::expected<UtcTime, std::string> decode_db_time_integer(std::int64_t seconds);

// REAL: a Julian day number; (value - 2440587.5) * 86400 seconds since the epoch.
// `stored_text` is the value as SQLite renders it as text (used in the failure text); when empty
// the value is rendered with the shortest round-trip digits.
std::expected<UtcTime, std::string> decode_db_time_real(double julian_day, std::string_view stored_text = {});

}  // namespace dorvant::types
