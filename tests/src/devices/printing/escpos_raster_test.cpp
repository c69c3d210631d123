#include "devices/printing/escpos_raster.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dorvant::printing {
namespace {

PixelImage grey_image(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  return PixelImage{w, h, 1, std::vector<std::uint8_t>(std::size_t{w} * h, value)};
}

PixelImage pixel(std::uint8_t channels, std::vector<std::uint8_t> px) {
  return PixelImage{1, 1, channels, std::move(px)};
}

unsigned at(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s.at(i)); }

struct Header {
  unsigned row_bytes, rows;
};

// The first block's row size and row count, after checking the fixed bytes around it.
Header first_block(const std::string& cmd) {
  EXPECT_EQ(cmd.substr(0, 7), std::string("\x1B\x61\x01\x1D\x76\x30\x00", 7));
  EXPECT_EQ(cmd.substr(cmd.size() - 4), std::string("\x0A\x1B\x61\x00", 4));
  return {at(cmd, 7) | at(cmd, 8) << 8, at(cmd, 9) | at(cmd, 10) << 8};
}

TEST(EscposRaster, ScalesAndPadsToThePrinterWidth) {
  struct Case {
    std::uint32_t w, h, max_width;
    unsigned row_bytes, rows;
  };
  const std::vector<Case> cases = {
      {500, 300, 384, 48, 230},   // 384 / 500 * 300 = 230.4
      {200, 100, 384, 25, 100},   // narrower: never scaled up
      {203, 10, 384, 26, 10},     // padded to 208 dots
      {1000, 1, 384, 48, 1},      // 0.384 rows rounds to 0, at least 1
      {384, 50, 384, 48, 50},     // exactly the width: not scaled
      {1000, 999, 576, 72, 575},  // 575.424
      {800, 3, 576, 72, 2},       // 2.16
      {385, 1, 384, 48, 1},      {7, 7, 576, 1, 7},
  };
  for (const auto& c : cases) {
    const auto cmd = image_to_escpos_raster(grey_image(c.w, c.h, 255), c.max_width);
    ASSERT_TRUE(cmd) << c.w << "x" << c.h;
    const auto head = first_block(*cmd);
    EXPECT_EQ(head.row_bytes, c.row_bytes) << c.w << "x" << c.h;
    EXPECT_EQ(head.rows, c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(cmd->size(), 15u + std::size_t{c.row_bytes} * c.rows) << c.w << "x" << c.h;
  }
}

TEST(EscposRaster, HeaderBytesOfAScaledLogo) {
  const auto cmd = image_to_escpos_raster(grey_image(500, 300, 0), 384);
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->substr(0, 11), std::string("\x1B\x61\x01\x1D\x76\x30\x00\x30\x00\xE6\x00", 11));
  EXPECT_EQ(cmd->size(), 15u + 48u * 230u);
  // All black: every data byte FF.
  EXPECT_EQ(cmd->substr(11, 48 * 230), std::string(48 * 230, '\xFF'));
}

TEST(EscposRaster, RefusesEmptyResults) {
  struct Case {
    std::uint32_t w, h, max_width;
  };
  const std::vector<Case> cases = {{10, 10, 0}, {1, 1, 0}, {0, 5, 384}, {5, 0, 384}, {0, 0, 0}, {600, 0, 384}};
  for (const auto& c : cases) {
    const auto cmd = image_to_escpos_raster(grey_image(c.w, c.h, 0), c.max_width);
    ASSERT_FALSE(cmd) << c.w << "x" << c.h << " max " << c.max_width;
    EXPECT_EQ(cmd.error(), types::AppError::General("Image has invalid dimensions"));
  }
  // A row wider than the 16-bit bytes-per-row field can state.
  const auto wide = image_to_escpos_raster(grey_image(524281, 1, 255), 600000);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(), types::AppError::General("Image has invalid dimensions"));
}

TEST(EscposRaster, RefusesABufferThatDoesNotMatchItsSize) {
  const std::vector<PixelImage> bad = {
      PixelImage{2, 2, 1, std::vector<std::uint8_t>(3)},
      PixelImage{2, 2, 4, std::vector<std::uint8_t>(4)},
      PixelImage{1, 1, 0, {}},
      PixelImage{1, 1, 5, std::vector<std::uint8_t>(5)},
  };
  for (const auto& img : bad) {
    const auto cmd = image_to_escpos_raster(img, 384);
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error(), types::AppError::General("Invalid image buffer"));
  }
}

TEST(EscposRaster, GreyDitherAndPacking) {
  struct Case {
    const char* what;
    PixelImage image;
    unsigned data_byte;
  };
  const std::vector<Case> cases = {
      {"grey 128 alternates, first dot white", grey_image(8, 1, 128), 0x55},
      {"grey 127 alternates, first dot black", grey_image(8, 1, 127), 0xAA},
      {"white", grey_image(8, 1, 255), 0x00},
      {"black", grey_image(8, 1, 0), 0xFF},
      // One pixel, padded with white on the right: only bit 7 can be set.
      {"red is dark (luma 54)", pixel(3, {255, 0, 0}), 0x80},
      {"green is light (luma 182)", pixel(3, {0, 255, 0}), 0x00},
      {"blue is dark (luma 18)", pixel(4, {0, 0, 255, 255}), 0x80},
      {"transparent black stays black", pixel(4, {0, 0, 0, 0}), 0x80},
      {"transparent white stays white", pixel(4, {255, 255, 255, 0}), 0x00},
      {"grey with alpha", pixel(2, {10, 0}), 0x80},
      // 2126*128 + 7152*128 + 722*127 = 1279322 -> 127: the luma is truncated.
      {"luma truncated to 127", pixel(3, {128, 128, 127}), 0x80},
  };
  for (const auto& c : cases) {
    const auto cmd = image_to_escpos_raster(c.image, 576);
    ASSERT_TRUE(cmd) << c.what;
    ASSERT_EQ(cmd->size(), 16u) << c.what;
    EXPECT_EQ(at(*cmd, 11), c.data_byte) << c.what;
  }
}

TEST(EscposRaster, ErrorSpreadsToTheRowBelow) {
  // Two rows of grey 100 in an 8-wide picture. Worked by hand: row 0 dots black (error 100 each,
  // pushing right by 43, down by 31/18/6) until a dot reaches 128.
  const auto cmd = image_to_escpos_raster(grey_image(8, 2, 100), 576);
  ASSERT_TRUE(cmd);
  ASSERT_EQ(cmd->size(), 17u);
  // Row 0: 100 -> B (e 100), 143 -> W (e -112), 51 -> B (e 51), 122 -> B (e 122),
  // 153 -> W (e -102), 56 -> B (e 56), 124 -> B (e 124), 154 -> W.
  EXPECT_EQ(at(*cmd, 11), 0b10110110u);
  // Row 1 is the same grey pushed up by row 0's errors: it differs from row 0.
  EXPECT_NE(at(*cmd, 12), at(*cmd, 11));
}

TEST(EscposRaster, NearestNeighbourSamplesTheCentreOfEachSpan) {
  // Halving 16 columns: target column i reads source column 2i + 1.
  std::vector<std::uint8_t> odd_black(16), even_black(16);
  for (unsigned c = 0; c < 16; ++c) {
    odd_black[c] = c % 2 ? 0 : 255;
    even_black[c] = c % 2 ? 255 : 0;
  }
  const auto odd = image_to_escpos_raster(PixelImage{16, 1, 1, odd_black}, 8);
  const auto even = image_to_escpos_raster(PixelImage{16, 1, 1, even_black}, 8);
  ASSERT_TRUE(odd && even);
  EXPECT_EQ(at(*odd, 11), 0xFFu);
  EXPECT_EQ(at(*even, 11), 0x00u);
  // Rows likewise: 16 wide x 4 high to 8 wide x 2 high reads source rows 1 and 3.
  std::vector<std::uint8_t> rows(16 * 4, 255);
  for (unsigned x = 0; x < 16; ++x) rows[16 * 3 + x] = 0;
  const auto scaled = image_to_escpos_raster(PixelImage{16, 4, 1, rows}, 8);
  ASSERT_TRUE(scaled);
  ASSERT_EQ(first_block(*scaled).rows, 2u);
  EXPECT_EQ(at(*scaled, 11), 0x00u);
  EXPECT_EQ(at(*scaled, 12), 0xFFu);
}

TEST(EscposRaster, TallPicturesSplitIntoBlocksOf65535Rows) {
  struct Case {
    std::uint32_t height;
    std::vector<unsigned> block_rows;
  };
  const std::vector<Case> cases = {
      {65535, {65535}},
      {65536, {65535, 1}},
      {140000, {65535, 65535, 8930}},
  };
  for (const auto& c : cases) {
    auto img = grey_image(8, c.height, 255);
    img.pixels.back() = 0;  // the last dot black: it must land in the last row of the last block
    const auto cmd = image_to_escpos_raster(img, 384);
    ASSERT_TRUE(cmd) << c.height;
    std::size_t pos = 3;
    for (const auto rows : c.block_rows) {
      ASSERT_EQ(cmd->substr(pos, 4), std::string("\x1D\x76\x30\x00", 4)) << c.height;
      EXPECT_EQ(at(*cmd, pos + 4) | at(*cmd, pos + 5) << 8, 1u);
      EXPECT_EQ(at(*cmd, pos + 6) | at(*cmd, pos + 7) << 8, rows) << c.height;
      pos += 8 + rows;
    }
    EXPECT_EQ(at(*cmd, pos - 1), 0x01u) << c.height;
    EXPECT_EQ(cmd->substr(pos), std::string("\x0A\x1B\x61\x00", 4)) << c.height;
  }
}

}  // namespace
}  // namespace dorvant::printing
