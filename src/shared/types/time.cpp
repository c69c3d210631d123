#include "shared/types/time.hpp"

#include <limits>

namespace dorvant::types {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::int64_t nanos_per_second = 1'000'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any 32-bit year).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct Civil {
  std::int64_t y;
  unsigned m;
  unsigned d;
};

constexpr Civil civil_from_days(std::int64_t z) {
  z += 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2 ? 1 : 0), m, d};
}

constexpr std::int64_t min_days = days_from_civil(CalendarDate::min_year, 1, 1);
constexpr std::int64_t max_days = days_from_civil(CalendarDate::max_year, 12, 31);
constexpr std::int64_t min_seconds = min_days * seconds_per_day;
constexpr std::int64_t max_seconds = max_days * seconds_per_day + seconds_per_day - 1;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && is_leap_year(year)) return 29;
  return days[month - 1];
}

std::optional<CalendarDate> CalendarDate::from_ymd(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < min_year || year > max_year || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > days_in_month(year, static_cast<unsigned>(month))) return std::nullopt;
  return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                      static_cast<std::uint32_t>(day)};
}

std::int64_t CalendarDate::days_since_epoch() const { return days_from_civil(year, month, day); }

std::optional<CalendarDate> CalendarDate::from_days_since_epoch(std::int64_t days) {
  if (days < min_days || days > max_days) return std::nullopt;
  const Civil c = civil_from_days(days);
  return CalendarDate{static_cast<std::int32_t>(c.y), c.m, c.d};
}

std::optional<CalendarDate> CalendarDate::next_day() const { return from_days_since_epoch(days_since_epoch() + 1); }

std::optional<CalendarDate> CalendarDate::previous_day() const { return from_days_since_epoch(days_since_epoch() - 1); }

unsigned CalendarDate::weekday_from_monday() const {
  // 1970-01-01 was a Thursday (3 counted from Monday).
  const std::int64_t d = days_since_epoch() + 3;
  return static_cast<unsigned>(d - floor_div(d, 7) * 7);
}

std::optional<UtcTime> UtcTime::from_unix(std::int64_t seconds, std::uint32_t nanos) {
  if (nanos >= nanos_per_second || seconds < min_seconds || seconds > max_seconds) return std::nullopt;
  return UtcTime{seconds, nanos};
}

UtcTime UtcTime::from_sys(SysNanos tp) {
  const std::int64_t ns = tp.time_since_epoch().count();
  const std::int64_t s = floor_div(ns, nanos_per_second);
  return UtcTime{s, static_cast<std::uint32_t>(ns - s * nanos_per_second)};
}

UtcTime UtcTime::from_sys(std::chrono::sys_seconds tp) {
  const std::int64_t s = tp.time_since_epoch().count();
  if (s < min_seconds) return min();
  if (s > max_seconds) return UtcTime{max_seconds, 0};
  return UtcTime{s, 0};
}

std::optional<UtcTime> UtcTime::from_date_time(const CalendarDate& date, unsigned hour, unsigned minute,
                                               unsigned second, std::uint32_t nanos) {
  if (hour > 23 || minute > 59 || second > 59 || nanos >= nanos_per_second) return std::nullopt;
  const std::int64_t s = date.days_since_epoch() * seconds_per_day + hour * 3600 + minute * 60 + second;
  return from_unix(s, nanos);
}

UtcTime UtcTime::min() { return UtcTime{min_seconds, 0}; }
UtcTime UtcTime::max() { return UtcTime{max_seconds, static_cast<std::uint32_t>(nanos_per_second - 1)}; }

std::int64_t UtcTime::unix_millis() const { return seconds_ * 1000 + nanos_ / 1'000'000; }

std::optional<UtcTime::SysNanos> UtcTime::to_sys() const {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / nanos_per_second;
  if (seconds_ > limit || seconds_ < -limit - 1) return std::nullopt;
  return SysNanos{std::chrono::nanoseconds{seconds_ * nanos_per_second + nanos_}};
}

CalendarDate UtcTime::utc_date() const {
  const Civil c = civil_from_days(floor_div(seconds_, seconds_per_day));
  return CalendarDate{static_cast<std::int32_t>(c.y), c.m, c.d};
}

std::uint32_t UtcTime::seconds_of_day() const {
  return static_cast<std::uint32_t>(seconds_ - floor_div(seconds_, seconds_per_day) * seconds_per_day);
}

UtcTime UtcTime::truncated_to_seconds() const { return UtcTime{seconds_, 0}; }

UtcTime UtcTime::plus(std::chrono::nanoseconds d) const {
  const std::int64_t ns = d.count();
  const std::int64_t whole = floor_div(ns, nanos_per_second);
  std::int64_t s = seconds_ + whole;
  std::int64_t n = static_cast<std::int64_t>(nanos_) + (ns - whole * nanos_per_second);
  if (n >= nanos_per_second) {
    n -= nanos_per_second;
    ++s;
  }
  return UtcTime{s, static_cast<std::uint32_t>(n)};
}

std::chrono::nanoseconds operator-(const UtcTime& a, const UtcTime& b) {
  constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::int64_t ds = a.seconds_ - b.seconds_;
  const std::int64_t dn = static_cast<std::int64_t>(a.nanos_) - static_cast<std::int64_t>(b.nanos_);
  if (ds > big / nanos_per_second - 1) return std::chrono::nanoseconds{big};
  if (ds < -(big / nanos_per_second - 1)) return std::chrono::nanoseconds{-big - 1};
  return std::chrono::nanoseconds{ds * nanos_per_second + dn};
}

}  // namespace dorvant::types
