#include "shared/types/bytes.hpp"

#include <array>

namespace dorvant::types {
namespace {

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view hex_lower = "0123456789abcdef";
constexpr std::string_view hex_upper = "0123456789ABCDEF";

constexpr std::array<std::int8_t, 256> make_base64_values() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < base64_alphabet.size(); ++i) {
    values[static_cast<unsigned char>(base64_alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}
constexpr auto base64_values = make_base64_values();

std::string encode_base64(ByteView data, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(base64_alphabet[(v >> shift) & 0x3F]);
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t v = data[i] << 16;
    if (rest == 2) v |= data[i + 1] << 8;
    out.push_back(base64_alphabet[(v >> 18) & 0x3F]);
    out.push_back(base64_alphabet[(v >> 12) & 0x3F]);
    if (rest == 2) out.push_back(base64_alphabet[(v >> 6) & 0x3F]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// Decodes symbols without padding; the symbol count must not be 1 mod 4 and the last symbol
// must carry no bits beyond the encoded bytes.
std::expected<Bytes, Base64Error> decode_symbols(std::string_view text) {
  if (text.size() % 4 == 1) return std::unexpected(Base64Error::InvalidLength);
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const std::int8_t v = base64_values[static_cast<unsigned char>(c)];
    if (v < 0) return std::unexpected(Base64Error::InvalidByte);
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::unexpected(Base64Error::InvalidLastSymbol);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void put_percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(hex_upper[c >> 4]);
  out.push_back(hex_upper[c & 0x0F]);
}

bool is_alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Bytes for which `keep` holds stay, a blank becomes "+" when asked, every other byte "%XX".
template <class Keep>
std::string percent_encode(std::string_view text, Keep keep, bool blank_as_plus) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out.push_back(ch);
    } else if (blank_as_plus && c == ' ') {
      out.push_back('+');
    } else {
      put_percent(out, c);
    }
  }
  return out;
}

}  // namespace

std::string_view base64_error_text(Base64Error e) {
  switch (e) {
    case Base64Error::InvalidLength:
      return "Invalid input length";
    case Base64Error::InvalidByte:
      return "Invalid byte";
    case Base64Error::InvalidLastSymbol:
      return "Invalid last symbol";
    case Base64Error::InvalidPadding:
      return "Invalid padding";
  }
  return "Invalid byte";
}

std::string base64_encode(ByteView data) { return encode_base64(data, true); }

std::expected<Bytes, Base64Error> base64_decode(std::string_view text) {
  for (char c : text) {
    if (c != '=' && base64_values[static_cast<unsigned char>(c)] < 0) {
      return std::unexpected(Base64Error::InvalidByte);
    }
  }
  if (text.size() % 4 != 0) {
    // Missing or surplus "=" where the symbols could form bytes; else a length no text can have.
    const std::size_t symbols = text.find('=') == std::string_view::npos ? text.size() : text.find('=');
    if (symbols % 4 == 1 && symbols == text.size()) return std::unexpected(Base64Error::InvalidLength);
    return std::unexpected(Base64Error::InvalidPadding);
  }
  std::size_t pad = 0;
  while (pad < text.size() && pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  const std::string_view symbols = text.substr(0, text.size() - pad);
  if (symbols.find('=') != std::string_view::npos) {
    return std::unexpected(Base64Error::InvalidPadding);
  }
  // A group of four with padding must hold 2 or 3 symbols: "x===" or "====" is no valid tail.
  if (pad > 0 && symbols.size() % 4 == 1) return std::unexpected(Base64Error::InvalidPadding);
  return decode_symbols(symbols);
}

std::string base64_encode_unpadded(ByteView data) { return encode_base64(data, false); }

std::expected<Bytes, Base64Error> base64_decode_unpadded(std::string_view text) {
  if (text.find('=') != std::string_view::npos) return std::unexpected(Base64Error::InvalidPadding);
  return decode_symbols(text);
}

std::string hex_encode(ByteView data) {
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    out.push_back(hex_lower[b >> 4]);
    out.push_back(hex_lower[b & 0x0F]);
  }
  return out;
}

std::expected<Bytes, std::string> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(std::string("Odd number of digits"));
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected(std::string("Invalid character"));
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string percent_encode_path_segment(std::string_view text) {
  return percent_encode(
      text, [](unsigned char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }, false);
}

std::string form_urlencode(std::string_view text) {
  return percent_encode(
      text, [](unsigned char c) { return is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_'; }, true);
}

std::string form_urlencode_pairs(std::span<const std::pair<std::string, std::string>> pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += form_urlencode(name);
    out.push_back('=');
    out += form_urlencode(value);
  }
  return out;
}

}  // namespace dorvant::types
