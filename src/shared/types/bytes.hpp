#pragma once
// Byte encodings: base64 (standard, strict), unpadded base64 (PHC), hex, percent-encoding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvant::types {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
inline std::string_view as_text(ByteView b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

enum class Base64Error {
  InvalidLength,      // length not possible for the form
  InvalidByte,        // a character outside the alphabet, or "=" out of place
  InvalidLastSymbol,  // the last character carries bits beyond the encoded bytes
  InvalidPadding,     // missing or surplus "="
};
std::string_view base64_error_text(Base64Error e);

// Standard alphabet ("+", "/"), padded with "=" to a multiple of four.
std::string base64_encode(ByteView data);
inline std::string base64_encode(std::string_view data) { return base64_encode(as_bytes(data)); }
// Strict: exactly the padding the length requires, no stray bits, no white space.
std::expected<Bytes, Base64Error> base64_decode(std::string_view text);

// Standard alphabet without padding (PHC salt and hash fields).
std::string base64_encode_unpadded(ByteView data);
// Strict: no "=", no stray bits.
std::expected<Bytes, Base64Error> base64_decode_unpadded(std::string_view text);

// Lower-case hexadecimal.
std::string hex_encode(ByteView data);
inline std::string hex_encode(std::string_view data) { return hex_encode(as_bytes(data)); }
// Either letter case; none for odd length or a non-hex character.
std::expected<Bytes, std::string> hex_decode(std::string_view text);

// One URL path segment: every byte except the RFC 3986 unreserved characters
// (A-Z a-z 0-9 - . _ ~) as "%XX" (upper-case hex).
std::string percent_encode_path_segment(std::string_view text);

// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ unchanged, blank as "+", every other
// byte as "%XX".
std::string form_urlencode(std::string_view text);
// "name=value" pairs joined by "&", in the given order; empty for no pairs.
std::string form_urlencode_pairs(std::span<const std::pair<std::string, std::string>> pairs);

}  // namespace dorvant::types
