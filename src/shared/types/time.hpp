#pragma once
// UTC instants and calendar dates.
//
// `UtcTime` is an instant in UTC with nanosecond resolution. It keeps whole seconds and the
// nanoseconds apart, so years far outside 1678..2261 (the reach of a 64-bit nanosecond count)
// stay representable: the range is that of the calendar, -262144-01-01 to +262143-12-31.
// Everything that reads or writes text lives in time_format.hpp, time_parse.hpp, time_db.hpp
// and time_local.hpp.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace dorvant::types {

// A day in the proleptic Gregorian calendar, without time or zone.
struct CalendarDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;  // 1..12
  std::uint32_t day = 1;    // 1..31

  static constexpr std::int32_t min_year = -262144;
  static constexpr std::int32_t max_year = 262143;

  // The date when it exists and lies in the supported years.
  static std::optional<CalendarDate> from_ymd(std::int64_t year, std::int64_t month, std::int64_t day);
  // Days since 1970-01-01 (negative before it) and back.
  std::int64_t days_since_epoch() const;
  static std::optional<CalendarDate> from_days_since_epoch(std::int64_t days);
  // The following / preceding day; none past the ends of the supported range.
  std::optional<CalendarDate> next_day() const;
  std::optional<CalendarDate> previous_day() const;
  // Monday = 0 .. Sunday = 6.
  unsigned weekday_from_monday() const;

  friend constexpr auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

bool is_leap_year(std::int64_t year);
unsigned days_in_month(std::int64_t year, unsigned month);

class UtcTime {
 public:
  using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

  // 1970-01-01T00:00:00Z.
  constexpr UtcTime() = default;

  // An instant from seconds since the epoch and nanoseconds (0..999'999'999) past them;
  // none outside the supported range or for nanoseconds beyond one second.
  static std::optional<UtcTime> from_unix(std::int64_t seconds, std::uint32_t nanos = 0);
  // Any 64-bit nanosecond time point fits.
  static UtcTime from_sys(SysNanos tp);
  static UtcTime from_sys(std::chrono::sys_seconds tp);
  // The instant of a date at the given wall time read as UTC; none outside the range.
  static std::optional<UtcTime> from_date_time(const CalendarDate& date, unsigned hour, unsigned minute,
                                               unsigned second, std::uint32_t nanos = 0);

  static UtcTime min();
  static UtcTime max();

  std::int64_t unix_seconds() const { return seconds_; }
  std::uint32_t subsec_nanos() const { return nanos_; }
  std::chrono::sys_seconds sys_seconds() const { return std::chrono::sys_seconds{std::chrono::seconds{seconds_}}; }
  // Whole milliseconds since the epoch, floored.
  std::int64_t unix_millis() const;
  // As a 64-bit nanosecond time point; none when the instant is out of that type's reach.
  std::optional<SysNanos> to_sys() const;

  // The UTC calendar date and wall time of the instant.
  CalendarDate utc_date() const;
  std::uint32_t seconds_of_day() const;  // 0..86399
  // The same instant with the fraction of the second dropped.
  UtcTime truncated_to_seconds() const;

  // Shift by a duration (nanosecond precision; wider durations are converted).
  UtcTime plus(std::chrono::nanoseconds d) const;
  template <class Rep, class Period>
  UtcTime& operator+=(std::chrono::duration<Rep, Period> d) {
    *this = plus(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
    return *this;
  }
  template <class Rep, class Period>
  UtcTime& operator-=(std::chrono::duration<Rep, Period> d) {
    *this = plus(-std::chrono::duration_cast<std::chrono::nanoseconds>(d));
    return *this;
  }
  template <class Rep, class Period>
  friend UtcTime operator+(UtcTime t, std::chrono::duration<Rep, Period> d) {
    return t += d;
  }
  template <class Rep, class Period>
  friend UtcTime operator-(UtcTime t, std::chrono::duration<Rep, Period> d) {
    return t -= d;
  }
  // The time from b to a (saturating at the nanosecond count's limits).
  friend std::chrono::nanoseconds operator-(const UtcTime& a, const UtcTime& b);

  friend constexpr auto operator<=>(const UtcTime&, const UtcTime&) = default;

 private:
  constexpr UtcTime(std::int64_t s, std::uint32_t n) : seconds_(s), nanos_(n) {}
  std::int64_t seconds_ = 0;
  std::uint32_t nanos_ = 0;
};

}  // namespace dorvant::types
