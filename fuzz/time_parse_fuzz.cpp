// Time parsers on arbitrary bytes: no crash, no hang; what parses writes back and parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/types/bytes.hpp"
#include "shared/types/time_db.hpp"
#include "shared/types/time_format.hpp"
#include "shared/types/time_parse.hpp"

using namespace dorvant::types;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto t = parse_datetime_lenient(text)) {
    if (parse_datetime_lenient(format_json_time(*t)) != t) std::abort();
  }
  // An offset can push the UTC date out of the four-digit years, as 0000-01-01T00:00:00+01:00
  // falls in year -1, so such times skip the round trip.
  if (auto t = parse_rfc3339(text); t && t->utc_date().year >= 0 && t->utc_date().year <= 9999) {
    if (parse_rfc3339(format_row_time(*t)) != t) std::abort();
  }
  if (auto d = parse_calendar_date(text)) {
    if (parse_calendar_date(format_calendar_date(*d)) != d) std::abort();
  }
  (void)decode_db_time_text(text);
  // The text itself must come back, not just the bytes: a decoder that ignored the spare bits of
  // QR== would fail here, as its byte encodes to QQ==.
  if (auto b = base64_decode(text)) {
    if (base64_encode(*b) != text) std::abort();
  }
  return 0;
}
