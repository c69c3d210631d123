/*
 * Pins the byte and text encodings: base64 with and without padding, hex, percent-encoding of a
 * path segment and form encoding. Most cases are tables of input and exact output, and the helper
 * decoded turns a base64 result or its error into one string so that both fit such a table.
 */
#include "shared/types/bytes.hpp"

#include <gtest/gtest.h>

namespace dorvant::types {
namespace {

std::string decoded(std::string_view text) {
  auto r = base64_decode(text);
  return r ? std::string(as_text(*r)) : "error: " + std::string(base64_error_text(r.error()));
}

TEST(Base64, EncodesTheStandardPaddedForm) {
  // Lengths 0 to 6 cover each remainder modulo 3, and so no, one and two padding signs. The bytes
  // FB FF split into the six-bit values 62, 63 and 60, which brings in both + and /.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(decoded(text), plain);
  }
  // 12 bytes are four full groups of three, giving 4 * 4 = 16 characters without padding.
  EXPECT_EQ(base64_encode(Bytes(12, 0)).size(), 16u);
}

TEST(Base64, StrictDecodingRefusesNonCanonicalText) {
  // A last symbol is refused when its unused bits are not zero: g is 100000 and leaves four zero
  // bits, h is 100001 and leaves a stray one. Without this rule Zg== and Zh== would both decode to
  // "f".
  const std::pair<const char*, const char*> cases[] = {
      {"Zg", "error: Invalid padding"},  // padding missing
      {"Zg=", "error: Invalid padding"},      {"Zm8", "error: Invalid padding"},
      {"Zg===", "error: Invalid padding"},    {"Zm9v====", "error: Invalid padding"},  // surplus padding
      {"Zg==Zg==", "error: Invalid padding"},                                          // padding inside
      {"Z===", "error: Invalid padding"},     {"Zh==", "error: Invalid last symbol"},  // stray bits after the last byte
      {"Zm9=", "error: Invalid last symbol"}, {"Zm9v\n", "error: Invalid byte"},
      {"Zm 9v", "error: Invalid byte"},       {"Zm9v YmFy", "error: Invalid byte"},
      {"Zm9-", "error: Invalid byte"},  // URL-safe alphabet is not accepted
      {"Zm9v Zg==", "error: Invalid byte"},   {"Zm\xC3\xA9", "error: Invalid byte"},
      {"Z", "error: Invalid input length"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(decoded(text), expected) << text;
}

TEST(Base64, UnpaddedFormForPhcFields) {
  EXPECT_EQ(base64_encode_unpadded(as_bytes("somesalt")), "c29tZXNhbHQ");
  EXPECT_EQ(base64_encode_unpadded(as_bytes("fo")), "Zm8");
  EXPECT_EQ(as_text(*base64_decode_unpadded("c29tZXNhbHQ")), "somesalt");
  EXPECT_EQ(base64_decode_unpadded("Zm8=").error(), Base64Error::InvalidPadding);
  EXPECT_EQ(base64_decode_unpadded("Zm9").error(), Base64Error::InvalidLastSymbol);
  // Five symbols leave one over after a full group, and its 6 bits cannot make a byte.
  EXPECT_EQ(base64_decode_unpadded("Zm9vY").error(), Base64Error::InvalidLength);
}

TEST(Hex, LowerCaseOutReadsEitherCase) {
  EXPECT_EQ(hex_encode(Bytes{0x00, 0x0a, 0xff, 0x10}), "000aff10");
  EXPECT_EQ(*hex_decode("000AfF10"), (Bytes{0x00, 0x0a, 0xff, 0x10}));
  // An odd number of digits leaves half a byte.
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
}

TEST(PercentEncoding, PathSegmentKeepsOnlyUnreservedBytes) {
  // Non-ASCII text is encoded byte by byte from its UTF-8 form, with upper-case hex.
  const std::pair<const char*, const char*> cases[] = {
      {"CP-001_a.b~c", "CP-001_a.b~c"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"50% off", "50%25%20off"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"},
      {"Заправка", "%D0%97%D0%B0%D0%BF%D1%80%D0%B0%D0%B2%D0%BA%D0%B0"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode_path_segment(text), encoded) << text;
}

TEST(PercentEncoding, FormEncoding) {
  // A space becomes +, so a real + has to become %2B. Unlike in a path segment, * stays and ~ is
  // encoded.
  EXPECT_EQ(form_urlencode("day & night"), "day+%26+night");
  EXPECT_EQ(form_urlencode("a=b/c~d*e-f.g_h"), "a%3Db%2Fc%7Ed*e-f.g_h");
  EXPECT_EQ(form_urlencode("2025-03-01T00:00:00+05:00"), "2025-03-01T00%3A00%3A00%2B05%3A00");
  const std::vector<std::pair<std::string, std::string>> pairs{
      {"granularity", "per day"}, {"from", "2025-03-01"}, {"a&b", "x=y"}};
  // Names are encoded like values, and the pairs keep their order.
  EXPECT_EQ(form_urlencode_pairs(pairs), "granularity=per+day&from=2025-03-01&a%26b=x%3Dy");
  EXPECT_EQ(form_urlencode_pairs({}), "");
}

}  // namespace
}  // namespace dorvant::types
