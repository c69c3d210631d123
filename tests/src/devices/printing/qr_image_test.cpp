/*
 * Checks QR codes in their three forms: a grey picture, a raster for the printer and a PNG file.
 * The picture is the reference for the other two: the raster must equal the picture converted for
 * the same width, and a saved file must decode to the picture's pixels. PNG output is read back
 * through libpng, so the encoder is not checked against itself. File tests work in a folder that
 * the fixture creates and removes.
 */
#include "devices/printing/qr_image.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;

// A PNG read back as 8-bit grey pixels through libpng's simplified reader.
struct Decoded {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  png_uint_32 format = 0;
  std::vector<std::uint8_t> grey;
};

Decoded decode_png(const std::string& bytes) {
  Decoded d;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // When the header cannot be read, the result goes back with ok still false and no pixels.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return d;
  // The file's own format has to be kept before the next line overwrites it with the format wanted
  // for reading.
  d.format = img.format;
  img.format = PNG_FORMAT_GRAY;
  d.grey.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows packed without padding, so the result can be compared directly
  // with a picture's pixels.
  d.ok = png_image_finish_read(&img, nullptr, d.grey.data(), 0, nullptr) != 0;
  d.width = img.width;
  d.height = img.height;
  return d;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(QrImage, SizeFollowsTheVersion) {
  struct Case {
    std::string text;
    std::uint32_t side, module;
  };
  // The side is (modules + 8) times the module size, the 8 being four white modules at each edge.
  // In these cases the module is the largest whole size that keeps the side within 400: version 1
  // gives 29 x 13 = 377, where 14 would give 406, and version 40 gives 185 x 2 = 370.
  const std::vector<Case> cases = {
      {"7728950e", 377, 13},                                                        // version 1: 21 modules + 8
      {"0f8fad5b-d9cb-469f-a165-70867728950e", 370, 10},                            // version 3: 29 modules
      {"https://check.example/r?id=0f8fad5b-d9cb-469f-a165-70867728950e", 369, 9},  // version 4: 33
      {std::string(2331, 'a'), 370, 2},                                             // version 40: 177 modules
      {"", 377, 13},
      {std::string("a\0b", 3), 377, 13},  // a NUL byte is data like any other
  };
  for (const auto& c : cases) {
    const auto img = qr_code_image(c.text);
    ASSERT_TRUE(img) << c.text.size() << ": " << img.error().text();
    EXPECT_EQ(img->width, c.side) << c.text.size();
    EXPECT_EQ(img->height, c.side) << c.text.size();
    EXPECT_EQ(img->channels, 1);
    // Quiet zone: the first four modules' rows are white; the finder's corner is black.
    const std::size_t quiet = 4 * c.module;
    // Looks at the last row of the quiet zone, just above the code. With a module of 13 that is
    // row 51, and the code starts at row and column 52.
    for (std::size_t x = 0; x < c.side; ++x) ASSERT_EQ(img->pixels[(quiet - 1) * c.side + x], 255);
    EXPECT_EQ(img->pixels[quiet * c.side + quiet], 0);
    EXPECT_EQ(img->pixels[quiet * c.side + quiet - 1], 255);
    // The far corner of the first module is black too, so a module is filled to its whole size and
    // not drawn as a single dot.
    EXPECT_EQ(img->pixels[(quiet + c.module - 1) * c.side + quiet + c.module - 1], 0);
    for (const auto v : img->pixels) ASSERT_TRUE(v == 0 || v == 255);
  }
}

TEST(QrImage, TooMuchDataFails) {
  // One byte more than the 2331 that still fit into version 40 above, the largest QR version.
  const auto img = qr_code_image(std::string(2332, 'a'));
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error(), types::AppError::General("Failed to generate QR code: data too long"));
  const auto saved = save_qr_png(std::string(5000, 'a'), fs::temp_directory_path());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), types::AppError::General("Failed to generate QR code: data too long"));
}

// The printed QR raster is drawn straight into the printer's dots; it must be exactly the raster
// of the QR picture converted for the same width: scaled down to narrow printers (modules of
// uneven width, as nearest-neighbour sampling leaves them), kept as it is on wide ones, and in
// several GS v 0 blocks never (a picture is at most 400 rows).
TEST(QrImage, PrintedRasterIsThePictureConvertedForTheWidth) {
  const std::vector<std::string> texts = {
      "7728950e",
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "https://check.example/r?id=0f8fad5b-d9cb-469f-a165-70867728950e",
      std::string(2331, 'a'),
      "",
      std::string("a\0b", 3),
  };
  for (const auto& text : texts) {
    const auto picture = qr_code_image(text);
    ASSERT_TRUE(picture);
    // The widths include both sides of a byte boundary (7 and 8), the exact sides of the pictures
    // (369, 370 and 377) and the two paper widths.
    for (const std::uint32_t width : {1u, 7u, 8u, 37u, 200u, 300u, 369u, 370u, 377u, 384u, 576u}) {
      const auto direct = qr_code_escpos_raster(text, width);
      ASSERT_TRUE(direct) << text.size() << " at " << width << ": " << direct.error().text();
      EXPECT_EQ(*direct, image_to_escpos_raster(*picture, width).value()) << text.size() << " at " << width;
    }
  }
  // The failures are those of the two steps.
  const auto long_text = qr_code_escpos_raster(std::string(2332, 'a'), 300);
  ASSERT_FALSE(long_text);
  EXPECT_EQ(long_text.error(), types::AppError::General("Failed to generate QR code: data too long"));
  const auto no_width = qr_code_escpos_raster("x", 0);
  ASSERT_FALSE(no_width);
  EXPECT_EQ(no_width.error(), types::AppError::General("Image has invalid dimensions"));
}

TEST(QrImage, PngRoundTrip) {
  const std::vector<PixelImage> images = {
      PixelImage{3, 2, 1, {0, 128, 255, 1, 2, 3}},
      PixelImage{2, 1, 4, {10, 20, 30, 255, 200, 100, 50, 255}},
      PixelImage{1, 1, 3, {255, 255, 255}},
  };
  for (const auto& image : images) {
    const auto png = encode_png(image);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    const auto d = decode_png(*png);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, image.width);
    EXPECT_EQ(d.height, image.height);
    // Three or four channels mean colour, and an even number of channels means the last one is
    // alpha.
    EXPECT_EQ((d.format & PNG_FORMAT_FLAG_COLOR) != 0, image.channels >= 3);
    EXPECT_EQ((d.format & PNG_FORMAT_FLAG_ALPHA) != 0, image.channels % 2 == 0);
  }
  // Grey values come back exactly.
  const auto grey = decode_png(*encode_png(images[0]));
  EXPECT_EQ(grey.grey, images[0].pixels);

  // Refused are a width of 0, one byte for four pixels, and five channels even though the byte
  // count fits.
  for (const auto& bad : {PixelImage{0, 1, 1, {}}, PixelImage{2, 2, 1, {1}}, PixelImage{1, 1, 5, {1, 2, 3, 4, 5}}}) {
    EXPECT_FALSE(encode_png(bad));
  }
}

class QrFile : public ::testing::Test {
 protected:
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  QrFile() : dir_(fs::temp_directory_path() / ("qr_test_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~QrFile() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(QrFile, SavesAFreshPrivatePngEachTime) {
  const auto a = save_qr_png("0f8fad5b-d9cb-469f-a165-70867728950e", dir_);
  const auto b = save_qr_png("0f8fad5b-d9cb-469f-a165-70867728950e", dir_);
  ASSERT_TRUE(a && b);
  // The same text saved twice must give two files, so one receipt cannot overwrite the picture of
  // another.
  EXPECT_NE(*a, *b);
  for (const auto& p : {*a, *b}) {
    EXPECT_EQ(p.parent_path(), dir_);
    const auto name = p.filename().string();
    EXPECT_TRUE(name.starts_with("qr_") && name.ends_with(".png")) << name;
    // The name is "qr_", 36 characters that differ from call to call, and ".png".
    EXPECT_EQ(name.size(), 3u + 36u + 4u) << name;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto d = decode_png(read_file(p));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 370u);
    EXPECT_EQ(d.height, 370u);
    EXPECT_EQ(d.format, static_cast<png_uint_32>(PNG_FORMAT_GRAY));
    // The file holds the picture dot for dot, with no scaling or change of grey values.
    EXPECT_EQ(d.grey, qr_code_image("0f8fad5b-d9cb-469f-a165-70867728950e")->pixels);
  }
}

TEST_F(QrFile, MissingFolderFails) {
  // Saving does not create the folder; the system's own message ends up in the error text.
  const auto saved = save_qr_png("x", dir_ / "missing");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), types::AppError::General("Failed to save QR code: No such file or directory"));
}

}  // namespace
}  // namespace dorvant::printing
