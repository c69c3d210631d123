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

}  // namespace
}  // namespace dorvant::types
