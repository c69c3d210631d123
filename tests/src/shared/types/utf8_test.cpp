#include "shared/types/utf8.hpp"

#include <gtest/gtest.h>

namespace dorvant::types {
namespace {

TEST(Utf8, EncodesAndDecodesEveryLength) {
  for (char32_t code : {U'\0', U'A', U'\u007f', U'\u0080', U'\u0416', U'\u07ff', U'\u0800', U'\u20ac', U'\uffff',
                        U'\U00010000', U'\U0001f600', U'\U0010ffff'}) {
    std::string text;
    append_utf8(text, code);
    auto back = decode_utf8_at(text, 0);
    ASSERT_TRUE(back) << static_cast<unsigned>(code);
    EXPECT_EQ(back->code, code);
    EXPECT_EQ(back->length, text.size());
  }
}

TEST(Utf8, RefusesMalformedBytes) {
  const std::string cases[] = {
      "\x80",              // continuation byte first
      "\xc3",              // truncated
      "\xc0\xaf",          // overlong
      "\xe0\x80\xaf",      // overlong
      "\xed\xa0\x80",      // surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xf8\x88\x80\x80",  // no such lead byte
      "\xe2\x28\xa1",      // bad continuation
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_utf8_at(c, 0)) << testing::PrintToString(c);
  EXPECT_FALSE(decode_utf8_at("", 0));
}

// The prefix check takes ASCII eight bytes at a time: a bad byte at each place of a word, and
// past its end, is still found where it stands.
TEST(Utf8, ValidPrefixStopsAtTheFirstMalformedByteWherever) {
  const std::string malformed[] = {"\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
  for (std::size_t lead = 0; lead < 20; ++lead) {
    const std::string before = std::string(lead, 'a') + "\xd0\x96" + std::string(lead % 9, 'b');
    EXPECT_EQ(utf8_valid_prefix(before), before.size()) << lead;
    for (const auto& bad : malformed) {
      const std::string text = before + bad + "tail";
      EXPECT_EQ(utf8_valid_prefix(text), before.size()) << lead << " " << testing::PrintToString(bad);
      const std::string replaced = utf8_or_replaced(text);
      EXPECT_EQ(replaced.substr(0, before.size()), before);
      EXPECT_TRUE(replaced.ends_with("\xEF\xBF\xBDtail")) << testing::PrintToString(replaced);
      EXPECT_EQ(utf8_valid_prefix(replaced), replaced.size());
    }
  }
  EXPECT_EQ(utf8_valid_prefix(""), 0U);
  EXPECT_EQ(utf8_valid_prefix("\xf0\x9f\x98\x80"), 4U);
}

}  // namespace
}  // namespace dorvant::types
