#include "shared/types/time_db.hpp"

#include <array>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

constexpr std::array<std::string_view, 12> sqlite_text_forms{
    "%F %T%.f", "%F %R",  "%F %RZ",   "%F %R%:z", "%F %T%.fZ", "%F %T%.f%:z",
    "%FT%R",    "%FT%RZ", "%FT%R%:z", "%FT%T%.f", "%FT%T%.fZ", "%FT%T%.f%:z",
};

std::string invalid(std::string_view stored) { return "invalid datetime: " + std::string(stored); }

}  // namespace

std::expected<UtcTime, std::string> decode_db_time_text(std::string_view text) {
  if (auto t = parse_rfc3339(text)) return *t;
  for (std::string_view form : sqlite_text_forms) {
    if (auto t = parse_datetime_format_with_offset(text, form)) return *t;
    if (auto t = parse_datetime_format(text, form)) return *t;
  }
  return std::unexpected(invalid(text));
}

std::expected<UtcTime, std::string> decode_db_time_integer(std::int64_t seconds) {
  if (auto t = UtcTime::from_unix(seconds)) return *t;
  return std::unexpected(invalid(std::to_string(seconds)));
}

std::expected<UtcTime, std::string> decode_db_time_real(double julian_day, std::string_view stored_text) {
  const double seconds = (julian_day - 2'440'587.5) * 86'400.0;
  if (std::isfinite(seconds) && std::fabs(seconds) < 9.2e18) {
    const double whole = std::floor(seconds);
    const auto nanos = std::min(static_cast<std::uint32_t>((seconds - whole) * 1e9), 999'999'999u);
    if (auto t = UtcTime::from_unix(static_cast<std::int64_t>(whole), nanos)) return *t;
  }
  if (!stored_text.empty()) return std::unexpected(invalid(stored_text));
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, julian_day);
  return std::unexpected(invalid(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf))));
}

}  // namespace dorvant::types
