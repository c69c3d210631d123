#pragma once
// UTF-8 encoding and decoding of single code points.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dorvant::types {

// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code);

struct Utf8Char {
  char32_t code;
  std::size_t length;  // bytes taken
};

// The code point starting at byte `i` of `text`, or none for bytes that are not well-formed
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<Utf8Char> decode_utf8_at(std::string_view text, std::size_t i);

// The length of the well-formed sequence whose lead byte (>= 0x80) is at `p` (before `end`), or
// 0: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8_multibyte_length(const unsigned char* p, const unsigned char* end);

// The length of the longest well-formed UTF-8 prefix of `text` (its size when all of it is):
// eight ASCII bytes at a time, so checking a large answer or column costs about a copy of it.
std::size_t utf8_valid_prefix(std::string_view text);

// The bytes as UTF-8 text: every byte that starts no well-formed sequence becomes U+FFFD.
std::string utf8_or_replaced(std::string bytes);

}  // namespace dorvant::types
