/*
 * Checks receipts that are printed as one picture: the layout of logo, text and QR code, the
 * wrapping of lines and the finished printer job. Most layout checks use an empty text, so heights
 * can be worked out from fixed margins and gaps without knowing the font. Where text is drawn, the
 * tests compare two pictures or count dark pixels instead of fixing exact glyphs. The job test
 * then looks only at the printer commands around the picture.
 */
#include "devices/printing/receipt_image.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "records/device_config_entity.hpp"
#include "records/order_records.hpp"
#include "devices/printing/qr_image.hpp"

namespace dorvant::printing {
namespace {

namespace fs = std::filesystem;

// A folder with a 200 x 50 logo, removed afterwards.
class PictureReceiptFolder {
 public:
  PictureReceiptFolder() {
    std::string pattern = (fs::temp_directory_path() / "receipt-image-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    PixelImage logo{.width = 200, .height = 50, .channels = 1, .pixels = std::vector<std::uint8_t>(200 * 50, 0)};
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    std::ofstream(dir_ / "logo.png", std::ios::binary) << encode_png(logo).value();
  }
  ~PictureReceiptFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string logo() const { return (dir_ / "logo.png").string(); }

 private:
  fs::path dir_;
};

// Counts pixels darker than 128 in rows from_row up to but not including to_row, stopping at the
// bottom of the picture. The index assumes one channel per pixel.
std::size_t dark_receipt_pixels(const PixelImage& image, std::uint32_t from_row, std::uint32_t to_row) {
  std::size_t n = 0;
  for (std::uint32_t y = from_row; y < to_row && y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) n += image.pixels[std::size_t{y} * image.width + x] < 128;
  }
  return n;
}

TEST(ReceiptImage, BlockSizesAndPlaces) {
  PictureReceiptFolder folder;
  struct PictureCase {
    std::string what;
    std::optional<std::string> logo, qr;
    std::uint32_t width, height;
  };
  // The logo is scaled to the full width: 50 rows x 384 / 200 = 96, plus a gap of 10. A QR code
  // takes 320 dots on 384 but only 300 on 300-dot paper. The 385-dot case shows that the larger
  // line gap starts just above 384. A logo that cannot be found or an empty QR text adds neither a
  // block nor a gap.
  const std::vector<PictureCase> cases = {
      {"empty text, 58 mm", std::nullopt, std::nullopt, 384, 48},  // 10 + (20 + 8) + 10
      {"empty text, 80 mm", std::nullopt, std::nullopt, 576, 50},  // 10 + (20 + 10) + 10
      {"empty text, 385 dots", std::nullopt, std::nullopt, 385, 50},
      {"logo enlarged to the width", folder.logo(), std::nullopt, 384, 48 + 96 + 10},
      {"missing logo, empty QR text", "/no/such/logo.png", "", 384, 48},
      {"QR code 320 wide", std::nullopt, "7728950e", 384, 48 + 320 + 10},
      {"QR code on 300 dots", std::nullopt, "7728950e", 300, 48 + 300 + 10},
  };
  for (const auto& c : cases) {
    const auto picture = render_receipt_image("", c.logo, c.qr, c.width);
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    EXPECT_EQ(picture->channels, 1) << c.what;
  }
  // The logo is black from row 10 for 96 rows; the text band below it stays white for an empty text.
  const auto with_logo = render_receipt_image("", folder.logo(), std::nullopt, 384).value();
  EXPECT_EQ(dark_receipt_pixels(with_logo, 10, 106), 384u * 96u);
  EXPECT_EQ(dark_receipt_pixels(with_logo, 106, with_logo.height), 0u);
}

TEST(ReceiptImage, TextIsDrawnAndEveryLineAddsItsInkAndTheGap) {
  const auto one = render_receipt_image("ИТОГО 125000", std::nullopt, std::nullopt, 384).value();
  const auto two = render_receipt_image("ИТОГО 125000\nИТОГО 125000", std::nullopt, std::nullopt, 384).value();
  EXPECT_GT(dark_receipt_pixels(one, 10, one.height), 100u);
  EXPECT_EQ(two.height - one.height, (one.height - 48) + 8);  // the same ink height again, plus the gap
  EXPECT_EQ(dark_receipt_pixels(one, 0, 20), 0u);             // margin and the text block's own top edge
}

TEST(ReceiptImage, LinesWrapAtBlanksKeepingTheirIndent) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += " word" + std::to_string(i);
  // The blank in front of the first word is dropped, leaving an indent of exactly two blanks.
  const auto wrapped = receipt_image_lines("  " + words.substr(1), 384);
  ASSERT_GT(wrapped.size(), 2u);
  std::string joined;
  for (const auto& line : wrapped) {
    EXPECT_TRUE(line.starts_with("  ") && line[2] != ' ') << line;
    joined += " " + line.substr(2);
  }
  // Putting one blank back for each line break restores the input, so wrapping loses no word and
  // swallows just the blank at the break.
  EXPECT_EQ(joined, words);

  // A single word wider than the paper has no blank to break at, so it is cut inside; the pieces
  // joined together must give the word again.
  const std::string long_word(120, 'W');
  const auto broken = receipt_image_lines(long_word, 384);
  ASSERT_GT(broken.size(), 1u);
  EXPECT_EQ(std::accumulate(broken.begin(), broken.end(), std::string()), long_word);

  // A line feed at the end opens one more, empty line, and the CR is removed. Below, a tab becomes
  // four blanks, and a line of blanks only keeps them.
  EXPECT_EQ(receipt_image_lines("a\r\nb\n", 384), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(receipt_image_lines("\tx", 384), std::vector<std::string>{"    x"});
  EXPECT_EQ(receipt_image_lines("   ", 384), std::vector<std::string>{"   "});
}

TEST(ReceiptImage, PictureJobOfAnOrder) {
  records::OrderEntity order;
  order.id = "o-1";
  order.d_created = types::UtcTime::from_date_time(*types::CalendarDate::from_ymd(2026, 3, 1), 9, 30, 0).value();
  records::DeviceConfigEntity config;
  // The raster header gives the row length in bytes: 384 / 8 = 48 and 576 / 8 = 72. A width of
  // "58" without its unit is not recognised and gets the 80 mm layout.
  for (const auto& [width, row_bytes] :
       std::vector<std::pair<std::string, char>>{{"58mm", 48}, {"80mm", 72}, {"58", 72}}) {
    const auto job = receipt_picture_job(order, config, nullptr, "o-1", width);
    ASSERT_TRUE(job) << width;
    EXPECT_TRUE(
        job->starts_with(std::string("\x1B\x40\x1B\x61\x01\x1B\x61\x01\x1D\x76\x30\x00", 12) + row_bytes + '\0'))
        << width;
    // After the picture come left alignment, two line feeds and the full cut. The length is given
    // because the literal holds zero bytes.
    EXPECT_TRUE(job->ends_with(std::string("\n\x1B\x61\x00\n\n\x1D\x56\x00", 9))) << width;
  }
}

}  // namespace
}  // namespace dorvant::printing
