#include "usecases/users/login_name.hpp"
#include "shared/types/utf8.hpp"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <array>
#include <optional>

namespace dorvant::usecases {

namespace {

// The code points with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace{0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                               0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                               0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(char32_t c) {
  for (const char32_t w : kWhiteSpace)
    if (w == c) return true;
  return false;
}

// A locale with the full Unicode case tables, independent of the process locale.
locale_t unicode_ctype() {
  static const locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return loc;
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), unicode_ctype()));
}

// Length of the white space code point ending at `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto d = types::decode_utf8_at(s, end - len);
    if (d && d->length == len) return is_white_space(d->code) ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_login_name(std::string_view name) {
  std::size_t begin = 0;
  while (begin < name.size()) {
    const auto d = types::decode_utf8_at(name, begin);
    if (!d || !is_white_space(d->code)) break;
    begin += d->length;
  }
  std::size_t end = name.size();
  while (end > begin) {
    const std::size_t len = white_space_before(name, end);
    if (len == 0) break;
    end -= len;
  }
  return name.substr(begin, end - begin);
}

std::string fold_login_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto d = types::decode_utf8_at(name, i);
    if (!d) {
      out += name[i++];
      continue;
    }
    types::append_utf8(out, to_lower(d->code));
    i += d->length;
  }
  return out;
}

}  // namespace dorvant::usecases
