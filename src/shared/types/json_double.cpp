/*
 * Turns doubles into text in two stages: shortest_digits extracts the digits and a decimal
 * exponent, then append_plain or append_exponent lays them out. The JSON and diagnostic forms
 * share append_finite and differ in their lower bound for plain layout and in how they show
 * non-finite values. Zero is dealt with before the digits are extracted.
 */
#include "shared/types/json_double.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dorvant::types {
namespace {

// The shortest digits of |value| and the decimal exponent of the first digit:
// |value| = d.ddd × 10^exp.
struct Digits {
  char buf[32];
  int len = 0;
  int exp = 0;
};

Digits shortest_digits(double value) {
  Digits d;
  char tmp[64];
  // Without a precision argument, to_chars gives the shortest text that reads back as the same
  // double. 1500 gives "1.5e+03", hence digits "15" and exp 3.
  auto res = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(value), std::chars_format::scientific);
  const char* p = tmp;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.buf[d.len++] = *p;
  }
  int e = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus is left for it to read.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, e);
  d.exp = e;
  while (d.len > 1 && d.buf[d.len - 1] == '0') --d.len;
  return d;
}

void append_plain(std::string& out, const Digits& d, bool keep_fraction) {
  if (d.exp < 0) {
    out += "0.";
    // 0.00123 has digits "123" and exp -3, so two zeros follow the point.
    out.append(static_cast<std::size_t>(-d.exp - 1), '0');
    out.append(d.buf, static_cast<std::size_t>(d.len));
    return;
  }
  const int int_digits = d.exp + 1;
  // All digits lie before the point: "15" with exp 3 needs four places, giving "1500".
  if (d.len <= int_digits) {
    out.append(d.buf, static_cast<std::size_t>(d.len));
    out.append(static_cast<std::size_t>(int_digits - d.len), '0');
    if (keep_fraction) out += ".0";
    return;
  }
  out.append(d.buf, static_cast<std::size_t>(int_digits));
  out += '.';
  out.append(d.buf + int_digits, static_cast<std::size_t>(d.len - int_digits));
}

void append_exponent(std::string& out, const Digits& d) {
  out += d.buf[0];
  if (d.len > 1) {
    out += '.';
    out.append(d.buf + 1, static_cast<std::size_t>(d.len - 1));
  }
  out += 'e';
  char tmp[8];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, d.exp);
  out.append(tmp, res.ptr);
}

void append_finite(std::string& out, double value, int lowest_plain_exp) {
  // signbit also catches negative zero, which prints as "-0.0".
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return;
  }
  const Digits d = shortest_digits(value);
  // 1e15 is still written plain; 1e16 takes an exponent. At the lower end, 1e-5 is plain in the
  // JSON form but "1e-5" in the diagnostic one.
  if (d.exp >= lowest_plain_exp && d.exp < 16) {
    append_plain(out, d, true);
  } else {
    append_exponent(out, d);
  }
}

}  // namespace

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_finite(out, value, -5);
}

std::string json_double_text(double value) {
  std::string s;
  append_json_double(s, value);
  return s;
}

void append_debug_double(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    append_finite(out, value, -4);
  }
}

std::string plain_double_text(double value) {
  std::string s;
  if (std::signbit(value)) s += '-';
  if (value == 0) return s + "0";
  append_plain(s, shortest_digits(value), false);
  return s;
}

}  // namespace dorvant::types
