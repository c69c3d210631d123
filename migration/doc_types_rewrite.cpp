/*
 * Reads a JSON array of strings, swaps former document type codes for current ones and writes the
 * list back without repeats. The reader turns escapes into plain UTF-8 before anything is
 * compared, so two spellings of one code count as the same, and the writer escapes again on the
 * way out. A syntax error or an item that is no string gives up the whole rewrite, so the caller
 * gets a full list or nullopt.
 */
#include "migration/doc_types_rewrite.hpp"
#include "shared/types/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace dorvant::migration {

namespace {

// No current name is also a former one. A second run therefore changes nothing, and the rename
// loop, which goes on after a match, cannot rename an item twice. Keep it so when adding pairs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRenamed = {{
    {"sale_dispenser", "fuel_sale"},
    {"contract_sale_dispenser", "contract_fuel_sale"},
    {"income", "goods_receipt"},
    {"outcome", "goods_issue"},
}};

// Holds a view, so the text must outlive the reader. The position at_ only moves forward, also on
// failure, so one object is good for one read().
class ArrayReader {
 public:
  explicit ArrayReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<std::string>> read() {
    skip_space();
    if (!take('[')) return std::nullopt;
    std::vector<std::string> items;
    skip_space();
    // An empty list is settled here. Inside the loop a string must follow each comma, so a
    // trailing comma as in ["a",] fails in read_string.
    if (!take(']')) {
      while (true) {
        skip_space();
        auto item = read_string();
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
        skip_space();
        if (take(']')) break;
        if (!take(',')) return std::nullopt;
      }
    }
    skip_space();
    // Anything but white space after the closing bracket makes the text invalid.
    if (at_ != text_.size()) return std::nullopt;
    return items;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<unsigned> read_hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }

  // Called after the backslash and u are taken. A low surrogate that comes first is refused, and a
  // high one must be followed at once by an escaped low one.
  std::optional<char32_t> read_escaped_unit() {
    auto unit = read_hex4();
    if (!unit) return std::nullopt;
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
    if (*unit < 0xD800 || *unit > 0xDBFF) return static_cast<char32_t>(*unit);
    if (!take('\\') || !take('u')) return std::nullopt;
    auto low = read_hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return static_cast<char32_t>(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
  }

  std::optional<std::string> read_string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // JSON wants control characters escaped, so a raw newline in a string fails. The cast keeps
      // UTF-8 bytes from 0x80 up from reading as negative where char is signed.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto code = read_escaped_unit();
          if (!code) return std::nullopt;
          types::append_utf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          // Six characters and the final zero take seven of the eight bytes.
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::optional<std::string> rewrite_doc_types(std::string_view stored) {
  auto items = ArrayReader(stored).read();
  if (!items) return std::nullopt;
  std::vector<std::string> kept;
  for (auto& item : *items) {
    for (const auto& [former, current] : kRenamed) {
      if (item == former) item = current;
    }
    // Compared after renaming, so ["income","goods_receipt"] leaves one goods_receipt, at the
    // place of the first.
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(std::move(item));
  }
  std::string out = "[";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ',';
    write_string(out, kept[i]);
  }
  return out + "]";
}

}  // namespace dorvant::migration
