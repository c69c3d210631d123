/*
 * Checks the pure helpers behind receipt printing against tables of inputs and expected results:
 * reading a paper width, shortening an order number, encoding text for the printer and choosing a
 * paper size. The table loops use EXPECT, so a wrong row is reported and the rows after it still
 * run. Expected printer bytes are built from lists of numbers where an escape in a literal would
 * be hard to read.
 */
#include "devices/printing/print_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvant::printing {
namespace {

std::string bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (auto b : list) out += static_cast<char>(b);
  return out;
}

TEST(PrintHelpers, ParseWidthMm) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> want;
  };
  // Blanks are skipped at both ends and before the unit, Unicode ones included, but a zero-width
  // space is not a blank. 4294967295 is the largest 32-bit value, so one more gives no value
  // instead of wrapping to 0.
  const std::vector<Case> cases = {
      {" 58mm ", 58},
      {"80", 80},
      {"58mmmm", 58},
      {"+58mm", 58},
      {" 58 mm ", 58},
      {"\t72mm\n", 72},
      {"0", 0},
      {"4294967295mm", 4294967295u},
      {"mm", std::nullopt},
      {"58 cm", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-58", std::nullopt},
      {"++58", std::nullopt},
      {"4294967296", std::nullopt},
      {"58.5mm", std::nullopt},
      {"mm58", std::nullopt},
      {"\u00A058mm\u3000", 58},
      {"58\u2003mm", 58},
      {"\u200B58mm", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_width_mm(c.text), c.want) << "'" << c.text << "'";
}

TEST(PrintHelpers, FullCutIsGsV0) { EXPECT_EQ(escpos_full_cut(), bytes({0x1D, 0x56, 0x00})); }

TEST(PrintHelpers, ShortOrderNumber) {
  struct Case {
    std::string id, want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"12345678", "12345678"},
      {"abc", "abc"},
      {"0f8fad5b-d9cb-469f-a165-70867728950e", "7728950e"},
      {"123456789", "23456789"},
      // Eight characters, but more than eight bytes: the last eight characters, whole.
      {"заказ-№12345", "з-№12345"},
      {"Ёжик", "Ёжик"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_order_number(c.id), c.want) << c.id;
}

TEST(PrintHelpers, EncodeCp866) {
  struct Case {
    std::string text, want;
  };
  // Lower case Cyrillic lies in two runs, so п gives AF while р, the next letter, gives E0. An
  // unmapped character costs one question mark however many UTF-8 bytes it has.
  const std::vector<Case> cases = {
      {"Ёж №1", bytes({0xF0, 0xA6, 0x20, 0xFC, 0x31})},
      {"Ўз", bytes({0x3F, 0xA7})},
      {"АПпРря", bytes({0x80, 0x8F, 0xAF, 0x90, 0xE0, 0xEF})},
      {"ё", bytes({0xF1})},
      {"Total: 5\r\n", "Total: 5\r\n"},
      {std::string("\0\x7F", 2), std::string("\0\x7F", 2)},
      {"€ ⚡", "? ?"},
      {"", ""},
      // A byte that is no UTF-8 becomes one question mark.
      {"a\xFF"
       "b",
       "a?b"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_cp866(c.text), c.want) << c.text;
}

TEST(PrintHelpers, PaperOfWidthText) {
  struct Case {
    std::string text;
    Paper want;
  };
  // The match is exact: a blank or a capital is enough to fall back to 80 mm.
  const std::vector<Case> cases = {{"58mm", Paper::mm58}, {"80mm", Paper::mm80},  {"", Paper::mm80},
                                   {"58MM", Paper::mm80}, {"58mm ", Paper::mm80}, {" 58mm", Paper::mm80}};
  for (const auto& c : cases) EXPECT_EQ(paper_of_width_text(c.text), c.want) << "'" << c.text << "'";
  EXPECT_EQ(paper_dots(Paper::mm58), 384u);
  EXPECT_EQ(paper_dots(Paper::mm80), 576u);
}

}  // namespace
}  // namespace dorvant::printing
