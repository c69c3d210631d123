// The decimal and date-time forms of the database, on top of the shared value types.
#include "database/statement_value.hpp"
#include "shared/types/decimal_convert.hpp"
#include "shared/types/time_db.hpp"
#include "shared/types/time_format.hpp"

namespace dorvant::database {

std::string decimal_to_text(const Decimal& d) { return d.to_string(); }

// A refused conversion leaves only an empty optional. The converter's own error is dropped here,
// so a caller that wants to report one has to make it.
std::optional<Decimal> decimal_from_real(double d) {
  auto dec = types::decimal_from_f64(d);
  if (!dec) return std::nullopt;
  return *dec;
}

std::string datetime_to_text(const DateTime& t) { return types::format_row_time(t); }

// Text, integer and real inputs each have their own decoder in this group; all three give an empty
// optional when the decoder refuses the value.
std::optional<DateTime> datetime_from_text(std::string_view text) {
  auto t = types::decode_db_time_text(text);
  if (!t) return std::nullopt;
  return *t;
}

std::optional<DateTime> datetime_from_unix_seconds(std::int64_t seconds) {
  auto t = types::decode_db_time_integer(seconds);
  if (!t) return std::nullopt;
  return *t;
}

std::optional<DateTime> datetime_from_julian_day(double day) {
  auto t = types::decode_db_time_real(day);
  if (!t) return std::nullopt;
  return *t;
}

}  // namespace dorvant::database
