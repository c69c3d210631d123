#include "shared/types/time_parse.hpp"

#include <optional>
#include <vector>

#include "shared/types/try.hpp"

namespace dorvant::types {
namespace {

using Err = TimeParseError;

template <class T>
using Res = std::expected<T, Err>;

// ---- scanning helpers -------------------------------------------------------------------

// Decodes one UTF-8 code point at the start of s; returns its length (0 when malformed).
std::size_t utf8_code_point(std::string_view s, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || len > s.size()) return 0;
  cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view skip_white_space(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    const std::size_t len = utf8_code_point(s, cp);
    if (len == 0 || !is_white_space(cp)) break;
    s.remove_prefix(len);
  }
  return s;
}

// Skips colons and white space (between the hours and minutes of a lenient offset).
std::string_view skip_colons_and_space(std::string_view s) {
  while (!s.empty()) {
    if (s[0] == ':') {
      s.remove_prefix(1);
      continue;
    }
    const std::string_view rest = skip_white_space(s);
    if (rest.size() == s.size()) break;
    s = rest;
  }
  return s;
}

bool is_time_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max ASCII digits.
Res<std::int64_t> scan_number(std::string_view& s, std::size_t min, std::size_t max) {
  if (s.size() < min) return std::unexpected(Err::TooShort);
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max; ++i) {
    if (!is_time_digit(s[i])) {
      if (i < min) return std::unexpected(Err::Invalid);
      break;
    }
    if (n > (INT64_MAX - 9) / 10) return std::unexpected(Err::OutOfRange);
    n = n * 10 + (s[i] - '0');
  }
  s.remove_prefix(i);
  return n;
}

// Fraction digits after the point: up to nine count, further digits are skipped.
Res<std::int64_t> scan_nanosecond(std::string_view& s) {
  const std::size_t before = s.size();
  auto v = scan_number(s, 1, 9);
  if (!v) return v;
  static constexpr std::int64_t scale[] = {0, 100'000'000, 10'000'000, 1'000'000, 100'000, 10'000, 1'000, 100, 10, 1};
  const std::int64_t result = *v * scale[before - s.size()];
  while (!s.empty() && is_time_digit(s[0])) s.remove_prefix(1);
  return result;
}

Res<void> scan_char(std::string_view& s, char c) {
  if (s.empty()) return std::unexpected(Err::TooShort);
  if (s[0] != c) return std::unexpected(Err::Invalid);
  s.remove_prefix(1);
  return {};
}

struct OffsetRules {
  bool lenient_colon;  // any run of colons and white space between hours and minutes
  bool allow_zulu;
};

// "+hh:mm", "-hh:mm", U+2212 sign, or "Z" when allowed. Returns seconds east of UTC.
Res<std::int32_t> scan_offset(std::string_view& s, OffsetRules rules) {
  if (rules.allow_zulu && !s.empty() && (s[0] == 'Z' || s[0] == 'z')) {
    s.remove_prefix(1);
    return 0;
  }
  bool negative = false;
  static constexpr std::string_view minus_sign = "\xE2\x88\x92";
  if (s.empty()) return std::unexpected(Err::TooShort);
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  } else if (s.starts_with(minus_sign)) {
    negative = true;
    s.remove_prefix(minus_sign.size());
  } else {
    return std::unexpected(Err::Invalid);
  }
  if (s.size() < 2) return std::unexpected(Err::TooShort);
  if (!is_time_digit(s[0]) || !is_time_digit(s[1])) return std::unexpected(Err::Invalid);
  const int hours = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  if (rules.lenient_colon) {
    s = skip_colons_and_space(s);
  } else if (auto c = scan_char(s, ':'); !c) {
    return std::unexpected(c.error());
  }
  if (s.size() < 2) return std::unexpected(Err::TooShort);
  if (!is_time_digit(s[1])) return std::unexpected(Err::Invalid);
  if (s[0] >= '6' && s[0] <= '9') return std::unexpected(Err::OutOfRange);
  if (s[0] < '0' || s[0] > '5') return std::unexpected(Err::Invalid);
  const int minutes = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  const int seconds = hours * 3600 + minutes * 60;
  if (seconds >= 86'400) return std::unexpected(Err::OutOfRange);
  return negative ? -seconds : seconds;
}

// ---- parsed fields ----------------------------------------------------------------------

struct Parsed {
  std::optional<std::int64_t> year, month, day, hour, minute, second, nanosecond;
  std::optional<std::int32_t> offset;
};

Res<void> set_field(std::optional<std::int64_t>& slot, std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo || v > hi) return std::unexpected(Err::OutOfRange);
  if (slot && *slot != v) return std::unexpected(Err::Impossible);
  slot = v;
  return {};
}

Res<CalendarDate> to_date(const Parsed& p) {
  if (!p.year || !p.month || !p.day) return std::unexpected(Err::NotEnough);
  auto d = CalendarDate::from_ymd(*p.year, *p.month, *p.day);
  if (!d) return std::unexpected(Err::OutOfRange);
  return *d;
}

// The wall time read as UTC. A leap second (:60) is carried into the following second.
Res<UtcTime> to_naive(const Parsed& p) {
  const auto date = DORVANT_TRY(to_date(p));
  if (!p.hour || !p.minute) return std::unexpected(Err::NotEnough);
  if (p.nanosecond && !p.second) return std::unexpected(Err::NotEnough);
  const std::int64_t sec = p.second.value_or(0);
  const std::int64_t s = date.days_since_epoch() * 86'400 + *p.hour * 3600 + *p.minute * 60 + sec;
  auto t = UtcTime::from_unix(s, static_cast<std::uint32_t>(p.nanosecond.value_or(0)));
  if (!t) return std::unexpected(Err::OutOfRange);
  return *t;
}

Res<UtcTime> to_instant(const Parsed& p) {
  if (!p.offset) return std::unexpected(Err::NotEnough);
  auto naive = to_naive(p);
  if (!naive) return naive;
  auto t = UtcTime::from_unix(naive->unix_seconds() - *p.offset, naive->subsec_nanos());
  if (!t) return std::unexpected(Err::OutOfRange);
  return *t;
}

// ---- items ------------------------------------------------------------------------------

enum class Field { Year, Month, Day, Hour, Minute, Second };

struct Item {
  enum Kind { Number, Fraction, Literal, Space, Offset } kind;
  Field field = Field::Year;
  std::string_view literal{};
};

Res<void> parse_number(std::string_view& s, Parsed& p, Field f) {
  s = skip_white_space(s);
  if (f == Field::Year) {
    Res<std::int64_t> v;
    if (!s.empty() && s[0] == '-') {
      s.remove_prefix(1);
      v = scan_number(s, 1, SIZE_MAX);
      if (v) v = -*v;
    } else if (!s.empty() && s[0] == '+') {
      s.remove_prefix(1);
      v = scan_number(s, 1, SIZE_MAX);
    } else {
      v = scan_number(s, 1, 4);
    }
    const auto year = DORVANT_TRY(v);
    return set_field(p.year, year, INT32_MIN, INT32_MAX);
  }
  const auto v = DORVANT_TRY(scan_number(s, 1, 2));
  switch (f) {
    case Field::Month:
      return set_field(p.month, v, 1, 12);
    case Field::Day:
      return set_field(p.day, v, 1, 31);
    case Field::Hour:
      return set_field(p.hour, v, 0, 23);
    case Field::Minute:
      return set_field(p.minute, v, 0, 59);
    default:
      return set_field(p.second, v, 0, 60);
  }
}

Res<void> parse_item(std::string_view& s, Parsed& p, const Item& item) {
  switch (item.kind) {
    case Item::Number:
      return parse_number(s, p, item.field);
    case Item::Fraction: {
      if (s.empty() || s[0] != '.') return {};
      s.remove_prefix(1);
      const auto ns = DORVANT_TRY(scan_nanosecond(s));
      return set_field(p.nanosecond, ns, 0, 999'999'999);
    }
    case Item::Literal:
      if (s.size() < item.literal.size()) return std::unexpected(Err::TooShort);
      if (!s.starts_with(item.literal)) return std::unexpected(Err::Invalid);
      s.remove_prefix(item.literal.size());
      return {};
    case Item::Space:
      s = skip_white_space(s);
      return {};
    case Item::Offset: {
      s = skip_white_space(s);
      p.offset = DORVANT_TRY(scan_offset(s, {.lenient_colon = true, .allow_zulu = false}));
      return {};
    }
  }
  return {};
}

Res<void> parse_items(std::string_view& s, Parsed& p, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (auto r = parse_item(s, p, item); !r) return r;
  }
  return {};
}

Item num(Field f) { return {Item::Number, f}; }
Item lit(std::string_view l) { return {Item::Literal, Field::Year, l}; }
Item space() { return {Item::Space}; }

const std::vector<Item>& lenient_date_items() {
  static const std::vector<Item> items{num(Field::Year), space(),  lit("-"),       num(Field::Month),
                                       space(),          lit("-"), num(Field::Day)};
  return items;
}

const std::vector<Item>& lenient_time_items() {
  static const std::vector<Item> items{num(Field::Hour),   space(),          lit(":"),
                                       num(Field::Minute), space(),          lit(":"),
                                       num(Field::Second), {Item::Fraction}, space()};
  return items;
}

Res<std::vector<Item>> compile_pattern(std::string_view pattern) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == ' ') {
      items.push_back(space());
      continue;
    }
    if (c != '%') {
      items.push_back(lit(pattern.substr(i, 1)));
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    if (rest.starts_with(".f")) {
      items.push_back({Item::Fraction});
      i += 2;
      continue;
    }
    if (rest.starts_with(":z")) {
      items.push_back({Item::Offset});
      i += 2;
      continue;
    }
    if (rest.empty()) return std::unexpected(Err::BadFormat);
    ++i;
    switch (rest[0]) {
      case 'Y':
        items.push_back(num(Field::Year));
        break;
      case 'm':
        items.push_back(num(Field::Month));
        break;
      case 'd':
        items.push_back(num(Field::Day));
        break;
      case 'H':
        items.push_back(num(Field::Hour));
        break;
      case 'M':
        items.push_back(num(Field::Minute));
        break;
      case 'S':
        items.push_back(num(Field::Second));
        break;
      case 'F':
        items.insert(items.end(), {num(Field::Year), lit("-"), num(Field::Month), lit("-"), num(Field::Day)});
        break;
      case 'T':
        items.insert(items.end(), {num(Field::Hour), lit(":"), num(Field::Minute), lit(":"), num(Field::Second)});
        break;
      case 'R':
        items.insert(items.end(), {num(Field::Hour), lit(":"), num(Field::Minute)});
        break;
      case '%':
        items.push_back(lit("%"));
        break;
      default:
        return std::unexpected(Err::BadFormat);
    }
  }
  return items;
}

Res<Parsed> parse_whole(std::string_view text, std::string_view pattern) {
  const auto items = DORVANT_TRY(compile_pattern(pattern));
  Parsed p;
  DORVANT_TRY(parse_items(text, p, items));
  if (!text.empty()) return std::unexpected(Err::TooLong);
  return p;
}

bool starts_with_utc(std::string_view s) {
  if (s.size() < 3) return false;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return up(s[0]) == 'U' && up(s[1]) == 'T' && up(s[2]) == 'C';
}

Res<void> scan_date_time_separator(std::string_view& s) {
  if (s.empty()) return std::unexpected(Err::TooShort);
  if (s[0] != 'T' && s[0] != 't' && s[0] != ' ') return std::unexpected(Err::Invalid);
  s.remove_prefix(1);
  return {};
}

Res<Parsed> parse_strict_fields(std::string_view& s) {
  Parsed p;
  auto field = [&](std::optional<std::int64_t>& slot, std::size_t digits, std::int64_t lo,
                   std::int64_t hi) -> Res<void> {
    const auto v = DORVANT_TRY(scan_number(s, digits, digits));
    return set_field(slot, v, lo, hi);
  };
  auto step = [&](Res<void> r) -> bool { return r.has_value(); };
  Res<void> r = field(p.year, 4, 0, 9999);
  if (step(r)) r = scan_char(s, '-');
  if (step(r)) r = field(p.month, 2, 1, 12);
  if (step(r)) r = scan_char(s, '-');
  if (step(r)) r = field(p.day, 2, 1, 31);
  if (step(r)) r = scan_date_time_separator(s);
  if (step(r)) r = field(p.hour, 2, 0, 23);
  if (step(r)) r = scan_char(s, ':');
  if (step(r)) r = field(p.minute, 2, 0, 59);
  if (step(r)) r = scan_char(s, ':');
  if (step(r)) r = field(p.second, 2, 0, 60);
  if (step(r)) r = parse_item(s, p, {Item::Fraction});
  DORVANT_TRY(r);
  p.offset = DORVANT_TRY(scan_offset(s, {.lenient_colon = false, .allow_zulu = true}));
  return p;
}

}  // namespace

std::string_view time_parse_error_text(TimeParseError e) {
  switch (e) {
    case Err::OutOfRange:
      return "input is out of range";
    case Err::Impossible:
      return "no possible date and time matching input";
    case Err::NotEnough:
      return "input is not enough for unique date and time";
    case Err::Invalid:
      return "input contains invalid characters";
    case Err::TooShort:
      return "premature end of input";
    case Err::TooLong:
      return "trailing input";
    case Err::BadFormat:
      return "bad or unsupported format string";
  }
  return "bad or unsupported format string";
}

std::expected<UtcTime, TimeParseError> parse_datetime_lenient(std::string_view text) {
  std::string_view s = text;
  Parsed p;
  DORVANT_TRY(parse_items(s, p, lenient_date_items()));
  DORVANT_TRY(scan_date_time_separator(s));
  DORVANT_TRY(parse_items(s, p, lenient_time_items()));
  s = skip_white_space(s);
  if (starts_with_utc(s)) {
    s.remove_prefix(3);
    p.offset = 0;
  } else {
    p.offset = DORVANT_TRY(scan_offset(s, {.lenient_colon = true, .allow_zulu = true}));
  }
  if (!skip_white_space(s).empty()) return std::unexpected(Err::TooLong);
  return to_instant(p);
}

std::expected<UtcTime, TimeParseError> parse_rfc3339(std::string_view text) {
  std::string_view s = text;
  const auto p = DORVANT_TRY(parse_strict_fields(s));
  if (!s.empty()) return std::unexpected(Err::TooLong);
  return to_instant(p);
}

std::expected<CalendarDate, TimeParseError> parse_calendar_date(std::string_view text) {
  std::string_view s = text;
  Parsed p;
  DORVANT_TRY(parse_items(s, p, lenient_date_items()));
  s = skip_white_space(s);
  if (!s.empty()) return std::unexpected(Err::TooLong);
  return to_date(p);
}

std::expected<UtcTime, TimeParseError> parse_datetime_format(std::string_view text, std::string_view pattern) {
  return to_naive(DORVANT_TRY(parse_whole(text, pattern)));
}

std::expected<UtcTime, TimeParseError> parse_datetime_format_with_offset(std::string_view text,
                                                                         std::string_view pattern) {
  return to_instant(DORVANT_TRY(parse_whole(text, pattern)));
}

std::expected<CalendarDate, TimeParseError> parse_date_format(std::string_view text, std::string_view pattern) {
  return to_date(DORVANT_TRY(parse_whole(text, pattern)));
}

}  // namespace dorvant::types
