/*
 * Turns a limit's period type into the UTC instant it starts at, stepping back from now on the
 * calendar and falling back to now when a midnight cannot be built.
 */
#include "usecases/contracts/limit_period.hpp"

namespace dorvant::usecases {

namespace {

types::UtcTime midnight(const types::CalendarDate& date, const types::UtcTime& fallback) {
  return types::UtcTime::from_date_time(date, 0, 0, 0).value_or(fallback);
}

}  // namespace

types::UtcTime limit_period_start(records::LimitPeriodType period, const types::UtcTime& now,
                                  const types::UtcTime& d_begin) {
  const auto today = now.utc_date();
  switch (period) {
    case records::LimitPeriodType::Total:
      return d_begin;
    case records::LimitPeriodType::Day:
      return midnight(today, now);
    case records::LimitPeriodType::Week: {
      // Counting in days lets the step cross a month or year: Wednesday, day 6 since the epoch,
      // gives 6 - 2 = 4, a Monday.
      const auto monday = types::CalendarDate::from_days_since_epoch(
          today.days_since_epoch() - static_cast<std::int64_t>(today.weekday_from_monday()));
      return midnight(monday.value_or(today), now);
    }
    case records::LimitPeriodType::Month:
      return midnight(types::CalendarDate{today.year, today.month, 1}, now);
  }
  // Reached only by a value outside the enumerators, which is treated like Total.
  return d_begin;
}

}  // namespace dorvant::usecases
