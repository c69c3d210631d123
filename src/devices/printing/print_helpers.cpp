#include "devices/printing/print_helpers.hpp"

#include <charconv>

#include "shared/types/utf8.hpp"

namespace dorvant::printing {

namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty()) {
    const auto ch = types::decode_utf8_at(s, 0);
    if (!ch || !is_white_space(ch->code)) break;
    s.remove_prefix(ch->length);
  }
  while (!s.empty()) {
    // The last character starts at the last byte that is no UTF-8 continuation byte.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto ch = types::decode_utf8_at(s, start);
    if (!ch || start + ch->length != s.size() || !is_white_space(ch->code)) break;
    s.remove_suffix(ch->length);
  }
  return s;
}

}  // namespace

Paper paper_of_width_text(std::string_view printer_width) {
  return printer_width == "58mm" ? Paper::mm58 : Paper::mm80;
}

std::uint32_t paper_dots(Paper paper) { return paper == Paper::mm58 ? 384 : 576; }

std::optional<std::uint32_t> parse_width_mm(std::string_view text) {
  auto s = trimmed(text);
  while (s.ends_with("mm")) s.remove_suffix(2);
  s = trimmed(s);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

std::string escpos_full_cut() { return std::string("\x1D\x56\x00", 3); }

std::string short_order_number(std::string_view order_id) {
  if (order_id.size() <= 8) return std::string(order_id);
  // Walk back over eight characters: a character starts at every byte that is no UTF-8
  // continuation byte.
  std::size_t start = order_id.size();
  for (int chars = 0; chars < 8 && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(order_id[start]) & 0xC0) != 0x80) ++chars;
  }
  return std::string(order_id.substr(start));
}

std::string encode_cp866(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = types::decode_utf8_at(text, i);
    if (!ch) {
      out += '?';
      ++i;
      continue;
    }
    i += ch->length;
    const char32_t c = ch->code;
    unsigned byte = 0x3F;
    if (c <= 0x7F) {
      byte = static_cast<unsigned>(c);
    } else if (c >= 0x410 && c <= 0x43F) {
      byte = static_cast<unsigned>(c - 0x390);
    } else if (c >= 0x440 && c <= 0x44F) {
      byte = static_cast<unsigned>(c - 0x360);
    } else if (c == 0x401) {
      byte = 0xF0;
    } else if (c == 0x451) {
      byte = 0xF1;
    } else if (c == 0x2116) {
      byte = 0xFC;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, start)) {
    out.append(text, start, pos - start);
    out += to;
    start = pos + from.size();
  }
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

}  // namespace dorvant::printing
