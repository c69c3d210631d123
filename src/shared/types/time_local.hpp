#pragma once
// The machine's local time zone, on the tz database. The zone is looked up anew at every call:
// the TZ environment variable when set (a zone name, optionally after ":", or a path into the
// zoneinfo folder), else the link /etc/localtime; UTC when neither names a known zone.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/types/time.hpp"

namespace date {
class time_zone;
}  // namespace date

namespace dorvant::types {

// The name of the local zone as found now ("Europe/Berlin"; "UTC" when unknown).
std::string local_zone_name();

// The local zone's offset from UTC at an instant.
std::chrono::seconds local_offset_at(const UtcTime& t);

// The local wall time of an instant as a UTC-read instant (instant + offset).
UtcTime local_wall_time(const UtcTime& t);

// The local calendar date of an instant.
CalendarDate local_date(const UtcTime& t);

// "2025-03-10T14:15:42+05:00": local wall time, whole seconds (cut off), numeric offset,
// "+00:00" for zero.
std::string local_rfc3339(const UtcTime& t);

// The local zone as found once, for a run of renderings that need not look it up at each
// (the rows of one page or one batch): local_rfc3339 with the zone of its making. It keeps its
// last rendering for the next one of the same second (rows of a batch often share theirs), so
// one zone serves one thread at a time.
//
//   const auto zone = LocalZone::now();
//   for (const auto& row : rows) out.push_back(zone.rfc3339(row.at));
class LocalZone {
 public:
  static LocalZone now();
  std::string rfc3339(const UtcTime& t) const;

 private:
  const date::time_zone* zone_ = nullptr;  // null stands for UTC
  mutable std::optional<std::int64_t> last_second_;
  mutable std::string last_text_;
};

// strftime-like rendering of the local wall time (patterns as format_utc).
std::string format_local(const UtcTime& t, std::string_view pattern);

// The instant of local midnight beginning the date. Midnight occurring twice: the earlier one.
// Midnight skipped by a forward change: the instant of the change when midnight is its first
// skipped moment, else midnight read as UTC.
UtcTime local_midnight_utc(const CalendarDate& date);

// The instant at which the local wall clock shows the given date and time: the earlier of two,
// or the wall time read as UTC when it is skipped. Used for local settings such as a start date.
UtcTime local_wall_to_utc(const CalendarDate& date, unsigned hour, unsigned minute, unsigned second);

struct DayWindow {
  UtcTime start;  // local midnight beginning the date
  UtcTime end;    // local midnight beginning the next date
  friend bool operator==(const DayWindow&, const DayWindow&) = default;
};

// One window per date from `first` through `last`, both included, in date order; empty when
// `last` is before `first`. Fails ("дата в пределах") when `last` is the last representable date.
std::expected<std::vector<DayWindow>, std::string> split_period_into_days(const CalendarDate& first,
                                                                          const CalendarDate& last);

// A stored time text (strict RFC 3339 with offset) re-rendered by local_rfc3339, or `now` so
// rendered when the text is absent, empty or unreadable.
std::string row_time_or_now(std::optional<std::string_view> stored, const UtcTime& now);

}  // namespace dorvant::types
