#include "shared/types/time_format.hpp"

#include <cstdio>

namespace dorvant::types {
namespace {

void put_two(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

void put_year(std::string& out, std::int32_t year) {
  if (year >= 0 && year <= 9999) {
    put_two(out, static_cast<unsigned>(year / 100));
    put_two(out, static_cast<unsigned>(year % 100));
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%+05d", year);
  out += buf;
}

void put_date(std::string& out, const CalendarDate& d) {
  put_year(out, d.year);
  out.push_back('-');
  put_two(out, d.month);
  out.push_back('-');
  put_two(out, d.day);
}

void put_clock(std::string& out, std::uint32_t sod) {
  put_two(out, sod / 3600);
  out.push_back(':');
  put_two(out, sod / 60 % 60);
  out.push_back(':');
  put_two(out, sod % 60);
}

// `value` in decimal, zero-padded to `width` digits (more digits when it has more).
void put_digits(std::string& out, std::uint32_t value, int width) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// ".250", ".000001", ".000000001" or nothing: the fewest of 3, 6 or 9 digits that show it.
void put_auto_fraction(std::string& out, std::uint32_t nanos) {
  if (nanos == 0) return;
  out.push_back('.');
  if (nanos % 1'000'000 == 0) {
    put_digits(out, nanos / 1'000'000, 3);
  } else if (nanos % 1'000 == 0) {
    put_digits(out, nanos / 1'000, 6);
  } else {
    put_digits(out, nanos, 9);
  }
}

std::string date_and_clock(const UtcTime& t) {
  std::string out;
  out.reserve(36);
  put_date(out, t.utc_date());
  out.push_back('T');
  put_clock(out, t.seconds_of_day());
  return out;
}

}  // namespace

std::string format_row_time(const UtcTime& t) {
  std::string out = date_and_clock(t);
  put_auto_fraction(out, t.subsec_nanos());
  out += "+00:00";
  return out;
}

std::string format_json_time(const UtcTime& t) {
  std::string out = date_and_clock(t);
  put_auto_fraction(out, t.subsec_nanos());
  out.push_back('Z');
  return out;
}

std::string rfc3339_utc(const UtcTime& t) { return date_and_clock(t) + 'Z'; }

std::string format_log_time(const UtcTime& t) {
  std::string out = date_and_clock(t);
  out.push_back('.');
  put_digits(out, t.subsec_nanos() / 1'000, 6);
  out.push_back('Z');
  return out;
}

std::string format_calendar_date(const CalendarDate& d) {
  std::string out;
  put_date(out, d);
  return out;
}

std::string format_utc(const UtcTime& t, std::string_view pattern) {
  const CalendarDate d = t.utc_date();
  const std::uint32_t sod = t.seconds_of_day();
  std::string out;
  out.reserve(pattern.size() + 24);  // every field of the pattern, a zone's offset after it
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      out.push_back(c);
      continue;
    }
    switch (pattern[++i]) {
      case 'Y':
        put_year(out, d.year);
        break;
      case 'm':
        put_two(out, d.month);
        break;
      case 'd':
        put_two(out, d.day);
        break;
      case 'H':
        put_two(out, sod / 3600);
        break;
      case 'M':
        put_two(out, sod / 60 % 60);
        break;
      case 'S':
        put_two(out, sod % 60);
        break;
      case 'F':
        put_date(out, d);
        break;
      case 'T':
        put_clock(out, sod);
        break;
      case 'R':
        put_two(out, sod / 3600);
        out.push_back(':');
        put_two(out, sod / 60 % 60);
        break;
      case 'f':
        put_two(out, sod % 60);
        out.push_back('.');
        put_digits(out, t.subsec_nanos() / 1'000'000, 3);
        break;
      case '%':
        out.push_back('%');
        break;
      default:
        out.push_back('%');
        out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace dorvant::types
