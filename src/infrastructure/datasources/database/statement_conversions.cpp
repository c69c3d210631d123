// The decimal and date-time forms of the database, on top of the shared value types.
#include "infrastructure/datasources/database/statement_value.hpp"

namespace dorvant::database {

std::string decimal_to_text(const Decimal& d) { return d.to_string(); }
std::optional<Decimal> decimal_from_real(double d) { return Decimal::from_f64(d); }
std::string datetime_to_text(const DateTime& t) { return types::to_rfc3339(t); }
std::optional<DateTime> datetime_from_text(std::string_view text) { return types::parse_db(text); }
std::optional<DateTime> datetime_from_unix_seconds(std::int64_t seconds) {
  return DateTime(std::chrono::seconds(seconds));
}
std::optional<DateTime> datetime_from_julian_day(double day) {
  return DateTime(std::chrono::nanoseconds(static_cast<std::int64_t>((day - 2440587.5) * 86400e9)));
}

}  // namespace dorvant::database
