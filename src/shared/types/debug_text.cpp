/*
 * Writes text in a quoted form fit for one log line. The quoting loop handles the short escapes
 * first, then decodes one UTF-8 character at a time and either copies its original bytes or writes
 * its code point in hex. Masking is settled before quoting, so a bare or quoted mask never touches
 * the secret text.
 */
#include "shared/types/debug_text.hpp"

#include <cstdint>

#include "shared/types/url_text.hpp"

namespace dorvant::types {
namespace {

// Format and control characters, separators other than the blank, private use and
// non-characters: the characters that do not print.
bool printable(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return false;
  if (cp < 0xad) return true;
  if (cp == 0xad || cp == 0x61c || cp == 0x6dd || cp == 0x70f || cp == 0x180e || cp == 0xfeff) return false;
  if (cp >= 0x600 && cp <= 0x605) return false;
  if (cp >= 0x200b && cp <= 0x200f) return false;
  if (cp >= 0x2028 && cp <= 0x202e) return false;
  if (cp >= 0x2060 && cp <= 0x206f) return false;
  // Surrogates and the private use area are adjacent, so one range covers both.
  if (cp >= 0xd800 && cp <= 0xf8ff) return false;
  if (cp >= 0xfff9 && cp <= 0xfffb) return false;
  // Matches the last two code points of every plane: 0x1fffe and 0x1ffff both give 0xfffe under
  // this mask.
  if ((cp & 0xfffe) == 0xfffe) return false;
  if (cp >= 0xe0000) return false;
  return true;
}

// Decodes one UTF-8 sequence at text[i]; 0xFFFD and one byte for a malformed one.
std::uint32_t decode(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // A stray continuation byte (0x80 to 0xbf) also gets length 1 and is then reported as malformed.
  int len = b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : b0 >= 0xc0 ? 2 : 1;
  if (len == 1 || i + static_cast<std::size_t>(len) > text.size()) {
    ++i;
    return b0 < 0x80 ? b0 : 0xfffd;
  }
  // Keeps the payload bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for length 2, 3 or 4.
  std::uint32_t cp = b0 & (0x7f >> len);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xc0) != 0x80) {
      // Skips only the lead byte, since the byte that broke the sequence may start a character of
      // its own.
      ++i;
      return 0xfffd;
    }
    cp = (cp << 6) | (b & 0x3f);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

void append_hex_escape(std::string& out, std::uint32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 28;
  while (shift > 0 && ((cp >> shift) & 0xf) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xf];
  out += '}';
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char c = text[i];
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\0':
        out += "\\0";
        ++i;
        continue;
      default:
        break;
    }
    const std::uint32_t cp = decode(text, i);
    if (printable(cp) && cp != 0xfffd) {
      out.append(text.substr(start, i - start));
    } else if (cp == 0xfffd && i - start == 3) {
      // Three bytes consumed tell a genuine U+FFFD from the decoder's error value, which consumes
      // one.
      out.append(text.substr(start, 3));  // U+FFFD itself prints
    } else {
      append_hex_escape(out, cp);
    }
  }
  out += '"';
}

void append_debug_text(std::string& out, std::string_view text, SecretMask mask) {
  switch (mask) {
    case SecretMask::None:
      append_debug_quoted(out, text);
      return;
    case SecretMask::Bare:
      out += kDebugSecret;
      return;
    case SecretMask::Quoted:
      append_debug_quoted(out, kDebugSecret);
      return;
    case SecretMask::UrlPassword:
      append_debug_quoted(out, url_for_display(text));
      return;
  }
}

}  // namespace dorvant::types
