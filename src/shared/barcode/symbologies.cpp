/*
 * Turns texts into bar modules for EAN-13, Code 128, Code 93 and Codabar. Each encoder validates
 * its text, maps the characters to entries of constant pattern tables and appends those patterns
 * to one module list. Code 128 takes extra stages: the text becomes items, the items become symbol
 * values by automatic or selected code sets, and only then are the check value and the widths
 * added. Failures pass up as the header's texts, and no state is kept between calls.
 */
#include "shared/barcode/symbologies.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace dorvant::barcode {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The result converts to an expected of whatever value type the calling function returns, so
// encoders and helpers can share it.
std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Appends a pattern written as module digits ("101" = bar, space, bar).
void append_modules(Modules& out, std::string_view pattern) {
  for (const char m : pattern) out.push_back(m == '1' ? 1 : 0);
}

// Appends alternating bars and spaces (a bar first) of the given widths ("212222").
void append_widths(Modules& out, std::string_view widths) {
  // The colour flips after each width: "212222" becomes 11011001100.
  std::uint8_t dark = 1;
  for (const char w : widths) {
    out.insert(out.end(), static_cast<std::size_t>(w - '0'), dark);
    dark ^= 1;
  }
}

// ---- EAN-13 ----

constexpr std::array<std::string_view, 10> kEanLeft = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                       "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr std::array<std::string_view, 10> kEanEven = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                                       "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr std::array<std::string_view, 10> kEanRight = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                                        "1001110", "1010000", "1000100", "1001000", "1110100"};
// Parity of the six left digits per first digit: 'L' odd, 'G' even.
constexpr std::array<std::string_view, 10> kEanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Reads exactly twelve digits, so a 13-digit text may be passed and its last digit is ignored. For
// 400638133393 the weighted sum is 89, which gives '1'; the outer modulo turns 10 into 0 when the
// sum ends in 0.
char ean_check_digit(std::string_view twelve) {
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ---- Code 128 ----

// Bar and space widths of the values 0..105; the stop pattern separately.
constexpr std::array<std::string_view, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven elements rather than six, ending in a bar: 13 modules where the other patterns have 11.
constexpr std::string_view kCode128Stop = "2331112";

// The order matters: start_value adds the enumerator's number to kStartA, giving 103, 104 and 105.
enum class CodeSet { A, B, C };

// Shift applies to the next character only, and the current set stays in force after it.
constexpr int kShift = 98;
constexpr int kStartA = 103;

int start_value(CodeSet set) { return kStartA + static_cast<int>(set); }

// The value that switches from `from` to `to` (two different sets).
int switch_value(CodeSet from, CodeSet to) {
  // The target alone decides the value, but the sets must differ: within set C, 99 is the digit
  // pair "99" and not a switch.
  switch (to) {
    case CodeSet::A:
      return 101;
    case CodeSet::B:
      return 100;
    case CodeSet::C:
      break;
  }
  (void)from;
  return 99;
}

// Sets A (0..95) and B (32..127) overlap in 32..95. The unsigned cast keeps bytes above 127 from
// comparing as negative where char is signed.
bool in_set_a(char c) { return static_cast<unsigned char>(c) < 96; }
bool in_set_b(char c) { return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 128; }
bool is_control(char c) { return static_cast<unsigned char>(c) < 32; }
bool is_small(char c) { return static_cast<unsigned char>(c) >= 96; }

// The value of an ASCII character in set A or B (the caller checked it belongs there).
int letter_value(CodeSet set, char c) {
  const int b = static_cast<unsigned char>(c);
  // In set A the control characters follow the 64 printable ones: a line feed (10) has the value
  // 74, while 'A' is 33 in both sets.
  if (set == CodeSet::A && b < 32) return b + 64;
  return b - 32;
}

// One item of a Code 128 text: a data byte, or a code set selected where it stands.
struct Item {
  // Meaningful only while select is empty.
  char byte = 0;
  std::optional<CodeSet> select;
};

// The items of the text, or kDataInvalid for a character beyond ASCII other than À, Ɓ, Ć.
std::expected<std::vector<Item>, std::string> code128_items(std::string_view text) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      items.push_back({text[i], std::nullopt});
      ++i;
      continue;
    }
    // substr stops at the end of the text, so a lone lead byte there matches no selection and is
    // refused.
    const auto pair = text.substr(i, 2);
    if (pair == "\xC3\x80") {
      items.push_back({0, CodeSet::A});
    } else if (pair == "\xC6\x81") {
      items.push_back({0, CodeSet::B});
    } else if (pair == "\xC4\x86") {
      items.push_back({0, CodeSet::C});
    } else {
      return fail(kDataInvalid);
    }
    i += 2;
  }
  return items;
}

std::size_t digit_run(std::string_view data, std::size_t i) {
  std::size_t n = 0;
  while (i + n < data.size() && is_digit(data[i + n])) ++n;
  return n;
}

// A or B for the letters from `i` on: A when a control character comes before any small letter.
CodeSet letter_set_for(std::string_view data, std::size_t i) {
  for (; i < data.size(); ++i) {
    // Characters found in both sets decide nothing, so the scan moves on to the first one that
    // only A or only B can hold.
    if (is_control(data[i])) return CodeSet::A;
    if (is_small(data[i])) return CodeSet::B;
  }
  return CodeSet::B;
}

CodeSet start_set_for(std::string_view data) {
  const auto run = digit_run(data, 0);
  // Two digits are worth set C only when they are the whole text: "12" starts in C, "12AB" in B.
  if (run >= 4 || (run == 2 && data.size() == 2)) return CodeSet::C;
  return letter_set_for(data, 0);
}

// Values of a text without set selections, sets chosen as it goes (start value first).
std::expected<std::vector<int>, std::string> code128_auto(std::string_view data) {
  // Below 128 every character fits A or B, so the loop can fall back to the other letter set
  // without testing it.
  for (const char c : data) {
    if (static_cast<unsigned char>(c) >= 128) return fail(kDataInvalid);
  }
  CodeSet set = start_set_for(data);
  std::vector<int> values{start_value(set)};
  for (std::size_t i = 0; i < data.size();) {
    if (set == CodeSet::C) {
      if (digit_run(data, i) >= 2) {
        values.push_back((data[i] - '0') * 10 + (data[i + 1] - '0'));
        i += 2;
        continue;
      }
      // Fewer than two digits remain here, so C cannot go on. The position stays put, and the next
      // round encodes the character in the new set; such a short run cannot trigger a switch
      // straight back.
      const CodeSet next = letter_set_for(data, i);
      values.push_back(switch_value(set, next));
      set = next;
      continue;
    }
    const auto run = digit_run(data, i);
    // Each digit pair saves one value and each switch costs one, so four digits pay off at the
    // end, but in the middle, with a switch back to come, it takes six.
    if (run >= 6 || (run >= 4 && i + run == data.size())) {
      // An odd digit goes out in the letter set first, leaving whole pairs for C. "AB12345" gives
      // 104, 33, 34, 17, 99, 23, 45.
      if (run % 2 == 1) values.push_back(letter_value(set, data[i++]));
      values.push_back(switch_value(set, CodeSet::C));
      set = CodeSet::C;
      continue;
    }
    const char c = data[i];
    const bool fits = set == CodeSet::A ? in_set_a(c) : in_set_b(c);
    if (fits) {
      values.push_back(letter_value(set, c));
      ++i;
      continue;
    }
    const CodeSet other = set == CodeSet::A ? CodeSet::B : CodeSet::A;
    // Asks whether the following character returns to the current set; if so, a shift avoids
    // switching there and back.
    const bool next_fits = i + 1 < data.size() && (set == CodeSet::A ? in_set_a(data[i + 1]) : in_set_b(data[i + 1]));
    if (i + 1 == data.size() || next_fits) {
      // A single character of the other letter set.
      values.push_back(kShift);
      values.push_back(letter_value(other, c));
    } else {
      // Two misfits in a row justify a real switch. In "a", two line feeds, "b", the first line
      // feed switches to A with 101, and the final "b" is shifted.
      values.push_back(switch_value(set, other));
      set = other;
      values.push_back(letter_value(set, c));
    }
    ++i;
  }
  return values;
}

// Values of a text that selects its sets; before the first selection the text starts in the
// set that suits it.
std::expected<std::vector<int>, std::string> code128_selected(const std::vector<Item>& items) {
  // Only the characters before the first selection choose the start set, as later ones stand in a
  // set of their own.
  std::string lead;
  for (const auto& item : items) {
    if (item.select) break;
    lead.push_back(item.byte);
  }
  // The caller's minimum of two bytes guarantees at least one item. A leading selection is
  // expressed by the start value itself, so the loop skips it.
  CodeSet set = items.front().select ? *items.front().select : start_set_for(lead);
  std::vector<int> values{start_value(set)};
  // Counts encoded data, not switches, so a text made only of selections can be refused at the
  // end.
  std::size_t data_values = 0;
  for (std::size_t i = items.front().select ? 1 : 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.select) {
      // Selecting the set already in force adds no value.
      if (*item.select != set) values.push_back(switch_value(set, *item.select));
      set = *item.select;
      continue;
    }
    const char c = item.byte;
    if (set == CodeSet::C) {
      if (!is_digit(c)) return fail(kDataInvalid);
      // A pair may not reach across a selection. No automatic switch happens here either, so
      // "12345" before a selection starts in C and fails at the 5.
      if (i + 1 >= items.size() || items[i + 1].select || !is_digit(items[i + 1].byte)) return fail(kNoData);
      values.push_back((c - '0') * 10 + (items[i + 1].byte - '0'));
      ++i;
    } else {
      if (static_cast<unsigned char>(c) >= 128 || !(set == CodeSet::A ? in_set_a(c) : in_set_b(c)))
        return fail(kDataInvalid);
      values.push_back(letter_value(set, c));
    }
    ++data_values;
  }
  if (data_values == 0) return fail(kNoData);
  return values;
}

// ---- Code 93 ----

constexpr std::string_view kCode93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Patterns of the values 0..46 (the 43 characters, then the four shift characters).
constexpr std::array<std::string_view, 47> kCode93 = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010", "101010000",
    "100010010", "100001010", "110101000", "110100100", "110100010", "110010100", "110010010", "110001010",
    "101101000", "101100100", "101100010", "100110100", "100011010", "101011000", "101001100", "101000110",
    "100101100", "100010110", "110110100", "110110010", "110101100", "110100110", "110010110", "110011010",
    "101101100", "101100110", "100110110", "100111010", "100101110", "111010100", "111010010", "111001010",
    "101101110", "101110110", "110101110", "100100110", "111011010", "111010110", "100110010"};
constexpr std::string_view kCode93StartStop = "101011110";

// Weights run from the right, starting at 1 and returning to 1 after max_weight. The result,
// 0..46, is a valid index into kCode93.
int code93_check(const std::vector<int>& values, int max_weight) {
  int sum = 0;
  int weight = 1;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    sum += *it * weight;
    weight = weight == max_weight ? 1 : weight + 1;
  }
  return sum % 47;
}

// ---- Codabar ----

constexpr std::string_view kCodabarChars = "0123456789-$:/.+ABCD";
// Seven elements per character (bar, space, ..., bar), bit 6 first: 1 = wide.
constexpr std::array<std::uint8_t, 20> kCodabar = {0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,
                                                   0x0C, 0x18, 0x45, 0x51, 0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E};
constexpr std::size_t kCodabarWide = 3;

constexpr std::size_t kMaxLinearLength = 256;

}  // namespace

Encoded encode_ean13(std::string_view digits) {
  // Characters are checked before the length, so "12a" reports invalid data; the check digit
  // arithmetic also relies on having digits only.
  for (const char c : digits) {
    if (!is_digit(c)) return fail(kDataInvalid);
  }
  if (digits.size() != 12 && digits.size() != 13) return fail(kLengthInvalid);
  std::string all(digits);
  const char check = ean_check_digit(all);
  if (all.size() == 12) {
    all.push_back(check);
  } else if (all[12] != check) {
    return fail(kChecksum);
  }
  Modules out;
  out.reserve(95);
  append_modules(out, "101");
  // The first digit gets no bars of its own; it shows only in the parity of the next six. A
  // leading 4 selects LGLLGG.
  const auto parity = kEanParity[static_cast<std::size_t>(all[0] - '0')];
  for (std::size_t i = 1; i <= 6; ++i) {
    const auto d = static_cast<std::size_t>(all[i] - '0');
    append_modules(out, parity[i - 1] == 'L' ? kEanLeft[d] : kEanEven[d]);
  }
  append_modules(out, "01010");
  for (std::size_t i = 7; i <= 12; ++i) append_modules(out, kEanRight[static_cast<std::size_t>(all[i] - '0')]);
  append_modules(out, "101");
  return out;
}

char upc_check_digit(std::string_view digits) {
  int sum = 0;
  // Shorter texts are summed as far as they go. For 03600029145 the sum is 58, hence '2'.
  for (std::size_t i = 0; i < digits.size() && i < 11; ++i) {
    if (is_digit(digits[i])) sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

Encoded encode_code128(std::string_view text) {
  // Counts bytes, so a lone set selection passes here and fails later with kNoData.
  if (text.size() < 2) return fail(kLengthInvalid);
  auto items = code128_items(text);
  if (!items) return std::unexpected(std::move(items.error()));
  // A single selection anywhere turns off automatic switching for the whole text.
  const bool selects = std::any_of(items->begin(), items->end(), [](const Item& i) { return i.select.has_value(); });
  std::expected<std::vector<int>, std::string> values;
  if (selects) {
    values = code128_selected(*items);
  } else {
    std::string data;
    for (const auto& item : *items) data.push_back(item.byte);
    values = code128_auto(data);
  }
  if (!values) return std::unexpected(std::move(values.error()));
  // The start value has weight 1, like the first data value; after that the weight is the
  // position. "AB" gives 104 + 33 + 2 * 34 = 205, so the check value is 102.
  int check = values->front();
  for (std::size_t i = 1; i < values->size(); ++i) check += (*values)[i] * static_cast<int>(i);
  values->push_back(check % 103);
  Modules out;
  // Exact size: 11 modules for each value and for the stop pattern, plus the stop's 2 extra.
  out.reserve((values->size() + 1) * 11 + 2);
  for (const int v : *values) append_widths(out, kCode128[static_cast<std::size_t>(v)]);
  append_widths(out, kCode128Stop);
  return out;
}

Encoded encode_code93(std::string_view text) {
  if (text.empty() || text.size() > kMaxLinearLength) return fail(kLengthInvalid);
  std::vector<int> values;
  values.reserve(text.size() + 2);
  for (const char c : text) {
    const auto at = kCode93Chars.find(c);
    if (c == '\0' || at == std::string_view::npos) return fail(kDataInvalid);
    values.push_back(static_cast<int>(at));
  }
  // The order is fixed, because the second check also covers the first. "AB" has the values 10 and
  // 11, so the checks are 31 and then 83 mod 47 = 36.
  values.push_back(code93_check(values, 20));
  values.push_back(code93_check(values, 15));
  Modules out;
  out.reserve((values.size() + 2) * 9 + 1);
  append_modules(out, kCode93StartStop);
  for (const int v : values) append_modules(out, kCode93[static_cast<std::size_t>(v)]);
  append_modules(out, kCode93StartStop);
  // The stop pattern ends in a light module; this bar closes it off.
  out.push_back(1);
  return out;
}

Encoded encode_codabar(std::string_view text) {
  if (text.empty() || text.size() > kMaxLinearLength) return fail(kLengthInvalid);
  Modules out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto at = kCodabarChars.find(text[i]);
    if (text[i] == '\0' || at == std::string_view::npos) return fail(kDataInvalid);
    // Each pattern begins and ends with a bar, so neighbouring characters would merge without this
    // space.
    if (i > 0) out.push_back(0);
    std::uint8_t dark = 1;
    // Seven elements starting with a bar: '0' is 0x03, only its last space and bar are wide,
    // giving 10101000111.
    for (int bit = 6; bit >= 0; --bit) {
      const std::size_t width = (kCodabar[at] >> bit) & 1 ? kCodabarWide : 1;
      out.insert(out.end(), width, dark);
      dark ^= 1;
    }
  }
  return out;
}

}  // namespace dorvant::barcode
