/*
 * Finds the column list of a CREATE INDEX statement, cuts it at commas and reduces each piece
 * without an opening parenthesis to a name. The trimming runs in a fixed order: outer white space
 * first, so that quote characters stand at the ends, then those quotes, then whatever follows the
 * next white space. White space is judged by Unicode code point, so the helpers walk the text as
 * UTF-8. The helpers pass views into the caller's statement, and the names are copied only when
 * they enter the result.
 */
#include "migration/index_columns.hpp"

#include <cstdint>
#include <optional>

namespace dorvant::migration {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length in bytes; a malformed
// sequence reads as one byte that is no white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // The mask drops the length bits of the lead byte, and each further byte adds six bits: E2 80 89
  // gives 2, then 0x80, then 0x2009, a thin space.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

// Length of the white space that ends `text`, code point by code point.
std::size_t trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Steps back over continuation bytes to the lead byte, looking at four bytes at most, the
    // longest sequence.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) {
      --start;
    }
    const auto [c, length] = decode_at(text, start);
    // The sequence must end exactly at end. For a space followed by a stray 0x80 the decoder reads
    // one byte, not two, and trimming stops.
    if (start + length != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.size() - end;
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = decode_at(text, begin);
    if (!is_unicode_space(c)) break;
    begin += length;
  }
  text.remove_prefix(begin);
  text.remove_suffix(trailing_space(text));
  return text;
}

bool is_quote(char c) { return c == '"' || c == '[' || c == ']' || c == '`'; }

std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts off a sort order or collation: name DESC gives name.
std::string_view before_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = decode_at(text, at);
    if (is_unicode_space(c)) return text.substr(0, at);
    at += length;
  }
  return text;
}

// Counts nesting from the first parenthesis, so (a, lower(b)) WHERE (c) gives a, lower(b) and the
// later group is ignored.
std::optional<std::string_view> column_list(std::string_view sql) {
  const auto open = sql.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t at = open; at < sql.size(); ++at) {
    if (sql[at] == '(') {
      ++depth;
    } else if (sql[at] == ')') {
      if (depth == 1) return sql.substr(open + 1, at - open - 1);
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> index_columns(std::string_view create_index_sql) {
  std::vector<std::string> names;
  const auto list = column_list(create_index_sql);
  if (!list) return names;
  std::string_view rest = *list;
  while (true) {
    const auto comma = rest.find(',');
    // Without a comma the count is npos, and substr takes all that is left as the last piece.
    const auto piece = rest.substr(0, comma);
    if (piece.find('(') == std::string_view::npos) {
      const auto name = before_space(trim_quotes(trim_space(piece)));
      if (!name.empty()) names.emplace_back(name);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace dorvant::migration
