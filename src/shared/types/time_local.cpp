#include "shared/types/time_local.hpp"

#include <date/tz.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

namespace dorvant::types {
namespace {

using std::chrono::seconds;

// The part of a zoneinfo path after ".../zoneinfo/", or the text itself.
std::string zone_name_from_path(std::string_view path) {
  static constexpr std::string_view marker = "zoneinfo/";
  const auto pos = path.rfind(marker);
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(pos + marker.size()));
}

std::string configured_zone_name() {
  if (const char* tz = std::getenv("TZ")) {
    std::string_view v = tz;
    if (!v.empty() && v.front() == ':') v.remove_prefix(1);
    if (v.empty()) return "UTC";
    return v.front() == '/' ? zone_name_from_path(v) : std::string(v);
  }
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (ec) return "UTC";
  return zone_name_from_path(target.string());
}

// The local zone, looked up anew; null stands for UTC.
const date::time_zone* local_zone() {
  try {
    return date::locate_zone(configured_zone_name());
  } catch (...) {
    return nullptr;
  }
}

// Offsets are used in whole minutes.
seconds whole_minutes(seconds s) { return seconds{s.count() / 60 * 60}; }

seconds offset_at(const date::time_zone* zone, const UtcTime& t) {
  if (zone == nullptr) return seconds{0};
  try {
    return whole_minutes(zone->get_info(t.sys_seconds()).offset);
  } catch (...) {
    return seconds{0};
  }
}

// Wall time read as UTC, for dates whose wall time cannot be placed.
UtcTime wall_as_utc(const CalendarDate& date, unsigned h, unsigned m, unsigned s) {
  return UtcTime::from_date_time(date, h, m, s).value_or(UtcTime{});
}

}  // namespace

std::string local_zone_name() {
  const date::time_zone* zone = local_zone();
  return zone == nullptr ? "UTC" : std::string(zone->name());
}

seconds local_offset_at(const UtcTime& t) { return offset_at(local_zone(), t); }

UtcTime local_wall_time(const UtcTime& t) { return t.plus(local_offset_at(t)); }

CalendarDate local_date(const UtcTime& t) { return local_wall_time(t).utc_date(); }

namespace {

std::string rfc3339_at_offset(const UtcTime& t, seconds offset) {
  // The wall time at the offset, then the offset as ±HH:MM (within a day), in one string.
  std::string out = format_utc(t.plus(offset), "%FT%T");
  const auto total = offset.count();
  const auto of_day = (total < 0 ? -total : total) % 86'400;
  const auto two = [&out](long long v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  out.push_back(total < 0 ? '-' : '+');
  two(of_day / 3600);
  out.push_back(':');
  two(of_day / 60 % 60);
  return out;
}

}  // namespace

std::string local_rfc3339(const UtcTime& t) { return rfc3339_at_offset(t, local_offset_at(t)); }

LocalZone LocalZone::now() {
  LocalZone zone;
  zone.zone_ = local_zone();
  return zone;
}

std::string LocalZone::rfc3339(const UtcTime& t) const {
  // Whole seconds are written: every instant of the last one's second reads the same.
  const std::int64_t second = t.unix_seconds();
  if (last_second_ != second) {
    last_text_ = rfc3339_at_offset(t, offset_at(zone_, t));
    last_second_ = second;
  }
  return last_text_;
}

std::string format_local(const UtcTime& t, std::string_view pattern) { return format_utc(local_wall_time(t), pattern); }

UtcTime local_wall_to_utc(const CalendarDate& date, unsigned hour, unsigned minute, unsigned second) {
  const UtcTime wall = wall_as_utc(date, hour, minute, second);
  const date::time_zone* zone = local_zone();
  if (zone == nullptr) return wall;
  const date::local_seconds local{seconds{wall.unix_seconds()}};
  date::local_info info;
  try {
    info = zone->get_info(local);
  } catch (...) {
    return wall;
  }
  auto at = [&](seconds offset) {
    return UtcTime::from_unix(wall.unix_seconds() - whole_minutes(offset).count()).value_or(wall);
  };
  switch (info.result) {
    case date::local_info::unique:
      return at(info.first.offset);
    case date::local_info::ambiguous:
      return std::min(at(info.first.offset), at(info.second.offset));
    default: {
      // The first skipped wall time is the instant of the change itself.
      const UtcTime change = UtcTime::from_sys(info.first.end);
      if (change.plus(whole_minutes(info.first.offset)) == wall) return change;
      return wall;
    }
  }
}

UtcTime local_midnight_utc(const CalendarDate& date) { return local_wall_to_utc(date, 0, 0, 0); }

std::expected<std::vector<DayWindow>, std::string> split_period_into_days(const CalendarDate& first,
                                                                          const CalendarDate& last) {
  std::vector<DayWindow> windows;
  if (last < first) return windows;
  if (!last.next_day()) return std::unexpected(std::string("дата в пределах"));
  windows.reserve(static_cast<std::size_t>(last.days_since_epoch() - first.days_since_epoch() + 1));
  CalendarDate day = first;
  UtcTime start = local_midnight_utc(day);
  while (day <= last) {
    const CalendarDate next = *day.next_day();
    const UtcTime end = local_midnight_utc(next);
    windows.push_back({start, end});
    start = end;
    day = next;
  }
  return windows;
}

std::string row_time_or_now(std::optional<std::string_view> stored, const UtcTime& now) {
  if (stored) {
    if (auto t = parse_rfc3339(*stored)) return local_rfc3339(*t);
  }
  return local_rfc3339(now);
}

}  // namespace dorvant::types
