/*
 * Pins the barcode encoders, the type detection and the PNG renderers to exact results. Most tests
 * are tables: a row holds an input and what it must give, and one loop runs the rows and prints
 * the input on failure. The encoders turn text into a row of modules or an error text; the
 * renderers put a step prefix before that error, or draw the modules as a picture. Picture tests
 * therefore compare PNG bytes or decode the PNG back to pixels. The tests share no variables, so
 * they can run in any order.
 */
#include "shared/barcode/symbologies.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/barcode/barcode_png.hpp"
#include "shared/barcode/raster.hpp"

namespace dorvant::barcode {
namespace {

// Spells one character per module, so that a mismatch prints as two strings of 1 and 0 that can be
// compared by eye.
std::string modules_text(const Modules& m) {
  std::string s;
  for (auto v : m) s.push_back(v ? '1' : '0');
  return s;
}

// An empty error marks an input that must encode; otherwise the refusal must equal the shared
// constant exactly. The rows sit on both sides of the limits: Code 93 takes 256 characters and
// refuses 257, and EAN-13 takes twelve or thirteen digits but refuses eleven and fourteen.
TEST(Symbologies, RefusalsCarryTheRendererTexts) {
  struct Case {
    std::function<Encoded(std::string_view)> encode;
    std::string text;
    std::string_view error;
  };
  // The row with an embedded NUL needs the explicit length 3: built from the bare literal, the
  // string would end at the NUL and the test would encode just "A".
  const std::vector<Case> cases = {
      {encode_ean13, "400638133393", ""},
      {encode_ean13, "4006381333931", ""},
      {encode_ean13, "4006381333932", kChecksum},
      {encode_ean13, "40063813339", kLengthInvalid},
      {encode_ean13, "40063813339311", kLengthInvalid},
      {encode_ean13, "400638133393A", kDataInvalid},
      {encode_code93, "HELLO", ""},
      {encode_code93, "Hello", kDataInvalid},
      {encode_code93, "", kLengthInvalid},
      {encode_code93, std::string(256, 'A'), ""},
      {encode_code93, std::string(257, 'A'), kLengthInvalid},
      {encode_code93, std::string("A\0B", 3), kDataInvalid},
      {encode_codabar, "A12345A", ""},
      {encode_codabar, "ABC-123A", ""},
      {encode_codabar, "AabcA", kDataInvalid},
      {encode_codabar, "", kLengthInvalid},
      {encode_codabar, std::string(257, '1'), kLengthInvalid},
      {encode_code128, "A", kLengthInvalid},
      {encode_code128, "", kLengthInvalid},
      {encode_code128, "Ж", kDataInvalid},
      {encode_code128, "\xFF\xFE", kDataInvalid},
      {encode_code128, "Ɓ12345", ""},
      {encode_code128, "Ć1234", ""},
      {encode_code128, "Ć123", kNoData},
      {encode_code128, "Ć12AB", kDataInvalid},
      {encode_code128, "Ɓ", kNoData},
      {encode_code128, "ÀABC\x7F", kDataInvalid},
      {encode_code128, "ÀAB\tÆbc", kDataInvalid},
      {encode_code128, "Hello, world", ""},
      {encode_code128, "\t\x01tab", ""},
  };
  for (const auto& c : cases) {
    const auto r = c.encode(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.text << ": " << (r ? "" : r.error());
    } else {
      // Stops the test on an unexpected success, because the next line reads an error that exists
      // only in a failed result.
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

// The expected string has 3 + 6*7 + 5 + 6*7 + 3 = 95 modules. The leading 4 gets none of its own:
// it shows only in which of the next six digits use an L and which a G pattern. The check digit
// follows from weights 1 and 3 in turn over the first twelve digits: their sum is 89, one short of
// 90, hence the final 1.
TEST(Symbologies, Ean13ModulesFollowTheParityOfTheFirstDigit) {
  // 4006381333931: parity LGLLGG for 4; guards 101 / 01010 / 101.
  const auto bars = encode_ean13("4006381333931");
  ASSERT_TRUE(bars);
  EXPECT_EQ(modules_text(*bars),
            "101"
            "0001101"  // 0 L
            "0100111"  // 0 G
            "0101111"  // 6 L
            "0111101"  // 3 L
            "0001001"  // 8 G
            "0110011"  // 1 G
            "01010"
            "1000010"
            "1000010"
            "1000010"
            "1110100"
            "1000010"
            "1100110"  // 3 3 3 9 3 1 R
            "101");
  // Twelve digits get their check digit.
  EXPECT_EQ(encode_ean13("400638133393"), bars);
}

// Digits in odd places count three times. For 03600029145 that is 3*14 + 16 = 58, two short of 60,
// so the answer is 2. A twelfth digit has no effect, which is why a final 9 still gives 2. A
// letter counts as zero: with A in the eleventh place the sum is 3*9 + 16 = 43, and the answer is
// 7.
TEST(Symbologies, UpcCheckDigit) {
  const std::vector<std::pair<std::string, char>> cases = {{"03600029145", '2'},
                                                           {"036000291452", '2'},
                                                           {"036000291459", '2'},
                                                           {"12345678901", '2'},
                                                           {"00000000000", '0'},
                                                           {"0360002914A", '7'},
                                                           {"", '0'}};
  for (const auto& [digits, check] : cases) EXPECT_EQ(upc_check_digit(digits), check) << digits;
}

// Checks the length of the encoding through its number of values. A set selected in the text wins
// over a shorter choice: "12345" takes 6 values when the encoder chooses freely, but 7 when the
// text itself asks for B.
TEST(Symbologies, Code128ChoosesTheShortestSetsAndHonoursSelections) {
  // Symbol width: 11 modules per value (start, data, switches, check) + 13 for the stop.
  auto symbols = [](std::string_view text) {
    const auto bars = encode_code128(text);
    // Six values make 6*11 + 13 = 79 modules, and (79 - 13) / 11 gives the six back. A refused
    // text yields -1, which matches no row and so fails the comparison.
    return bars ? static_cast<int>((bars->size() - 13) / 11) : -1;
  };
  struct Case {
    std::string text;
    int values;  // start + data + switches + check
  };
  // A switch costs one value and a digit pair in C saves one. "AB123456" saves three for one
  // switch, 8 values instead of 10, while "AB1234CD" would save two and spend two on switching
  // there and back.
  const std::vector<Case> cases = {
      {"12345678", 1 + 4 + 1},          // all in C
      {"12", 1 + 1 + 1},                // two digits: C
      {"123", 1 + 3 + 1},               // B: three digits
      {"12345", 1 + 2 + 1 + 1 + 1},     // C 12 34, to B, 5
      {"AB123456", 1 + 2 + 1 + 3 + 1},  // B A B, to C, 12 34 56
      {"AB12345", 1 + 3 + 1 + 2 + 1},   // B A B 1, to C 23 45
      {"AB1234CD", 1 + 8 + 1},          // four digits in the middle stay in B
      {"ABC-123", 1 + 7 + 1},
      {"a\tb", 1 + 1 + 2 + 1 + 1},      // B a, shift tab, b
      {"\t\ta", 1 + 2 + 2 + 1},         // A tab tab, shift a
      {"Ɓ12345", 1 + 5 + 1},            // B as selected
      {"Ć1234Ɓab", 1 + 2 + 1 + 2 + 1},  // C 12 34, to B, a b
      {"abĆ12", 1 + 2 + 1 + 1 + 1},     // B (chosen), a b, to C, 12
  };
  for (const auto& c : cases) EXPECT_EQ(symbols(c.text), c.values) << c.text;
}

// The rules overlap, so their order decides: 101 ones are a QR code by length alone, 100 ones fall
// to Data Matrix, and shorter digit strings reach the number types. A detected type does not
// promise that the text encodes: "abc" is Codabar here, yet RenderersAnswerTheirStepTexts expects
// its rendering to be refused.
TEST(Symbologies, DetectionTakesTheFirstMatchingRule) {
  const std::vector<std::pair<std::string, BarcodeType>> cases = {
      {"http://x", BarcodeType::QRCode},
      {"https://x", BarcodeType::QRCode},
      {"www.shop", BarcodeType::QRCode},
      {"a/b", BarcodeType::QRCode},
      {"x?y", BarcodeType::QRCode},
      {"k=v", BarcodeType::QRCode},
      {"a&b", BarcodeType::QRCode},
      {std::string(101, '1'), BarcodeType::QRCode},
      {std::string(100, '1'), BarcodeType::DataMatrix},
      {std::string(31, 'A'), BarcodeType::DataMatrix},
      {"AB\tC", BarcodeType::DataMatrix},
      {"AB\x7F", BarcodeType::DataMatrix},
      {"AB\xC2\x85", BarcodeType::DataMatrix},  // U+0085
      {"036000291452", BarcodeType::UPCA},
      {"12345678901231", BarcodeType::ITF14},
      {"4006381333931", BarcodeType::EAN13},
      {"123456", BarcodeType::Codabar},
      {"ABC-123", BarcodeType::Codabar},
      {"abc", BarcodeType::Codabar},
      {"HELLO", BarcodeType::Code93},
      {"Hello", BarcodeType::Code93},
      {"Ж", BarcodeType::Code128},
      {"Ɓ12345", BarcodeType::Code128},
  };
  for (const auto& [text, type] : cases) {
    // Compares the names of the types, so that a failure prints something readable.
    EXPECT_EQ(barcode_type_name(detect_barcode_type(text)), barcode_type_name(type)) << text;
  }
}

TEST(BarcodePng, StretchDoublesEveryPixelAcross) {
  // The picture is 3 by 2 with four channels, so index 4 is the red of the second pixel in the
  // first row. Doubled across, source column 1 covers output columns 2 and 3, and the height stays
  // 2.
  Raster source = Raster::filled(3, 2, 4, 255);
  source.pixels[4] = 0;  // (1, 0) red channel
  const auto png = encode_png(source);
  ASSERT_TRUE(png);
  const auto wide = stretch_barcode_png(*png);
  ASSERT_TRUE(wide);
  const auto out = decode_png_rgba(*wide);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 6u);
  EXPECT_EQ(out->height, 2u);
  for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(out->pixels[x * 4], (x == 2 || x == 3) ? 0 : 255) << x;

  const auto broken = stretch_barcode_png("not a png");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to decode generated PNG: ")) << broken.error();
}

// The expected picture is built by hand along the same steps, encode, draw and stretch, from the
// completed text. "12D" lacks only a start and "ABC-123" only a stop, while a lone "A" is left as
// it is.
TEST(BarcodePng, CodabarGetsAStartAndStopOnlyWhereItHasNone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"123", "A123A"}, {"ABC-123", "ABC-123A"}, {"12D", "A12D"}, {"B1C", "B1C"}, {"A", "A"}};
  for (const auto& [text, encoded] : cases) {
    const auto bars = encode_codabar(encoded);
    ASSERT_TRUE(bars) << encoded;
    EXPECT_EQ(render_barcode_png(text, BarcodeType::Codabar, 5), stretch_barcode_png(*bars_png(*bars, 5))) << text;
  }
}

// The whole message is fixed, the step prefix together with the reason after it. Lambdas delay the
// calls, so renderers with different parameters fit in one table.
TEST(BarcodePng, RenderersAnswerTheirStepTexts) {
  struct Case {
    std::function<std::expected<std::string, std::string>()> render;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[] { return render_code128_png("A", 10); }, "Failed to create Code128 barcode: Barcode data length is invalid"},
      {[] { return render_code128_png("Ж", 10); }, "Failed to create Code128 barcode: Barcode data is invalid"},
      {[] { return render_barcode_png("4006381333932", BarcodeType::EAN13, 10); },
       "Failed to create EAN13 barcode: Invalid checksum"},
      {[] { return render_barcode_png("abc", BarcodeType::Codabar, 10); },
       "Failed to create Codabar barcode: Barcode data is invalid"},
      {[] { return render_barcode_png("Hello", BarcodeType::Code93, 10); },
       "Failed to create Code93 barcode: Barcode data is invalid"},
      {[] { return render_qr_png("", 100); }, "Failed to generate QR code: invalid input"},
      {[] { return render_qr_png(std::string(9000, 'x'), 100); }, "Failed to generate QR code: data too long"},
  };
  for (const auto& c : cases) {
    const auto r = c.render();
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

// A module gets a whole number of pixels, the asked size divided by 29 and rounded down, but at
// least one. 300 / 29 gives 10 and a side of 290; sizes 28 and 0 give one pixel per module, so the
// picture is larger than asked.
TEST(BarcodePng, QrModulesScaleToTheAskedSize) {
  // "HELLO" is a version 1 symbol: 21 modules + 8 of quiet zone.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {{290, 290}, {300, 290}, {28, 29}, {0, 29}};
  for (const auto& [size, side] : cases) {
    const auto png = render_qr_png("HELLO", size);
    ASSERT_TRUE(png);
    const auto image = decode_png_rgba(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, side) << size;
    EXPECT_EQ(image->height, side) << size;
  }
}

}  // namespace
}  // namespace dorvant::barcode
