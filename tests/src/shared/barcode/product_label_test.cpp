/*
 * Tests product labels from the input fields to the finished PNG. Layout and name wrapping are
 * checked directly on their functions; the other tests call generate_product_label, then scan the
 * written picture with the external zbarimg program or decode it and count dark pixels. Pictures
 * go into a temporary folder made for each test, which also lets the tests show that refused input
 * leaves no file behind. Running them needs zbarimg and a system font that the generator can load.
 */
#include "shared/barcode/product_label.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shared/barcode/raster.hpp"

namespace dorvant::barcode {
namespace {

namespace fs = std::filesystem;

class ProductLabelTest : public ::testing::Test {
 protected:
  ProductLabelTest() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "dorvant-label-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~ProductLabelTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static ProductLabelContent label(std::string barcode, std::string name = "Milk 1 l") {
    // With a price and no quantity at 58 x 30 mm this is the first layout case below: a picture of
    // 463 x 239 pixels with 103 rows of bars. The pixel rectangles in the last test rely on these
    // values.
    return {.quantity = std::nullopt,
            .product_name = std::move(name),
            .barcode = std::move(barcode),
            .price = 12000,
            .label_width_mm = 58,
            .label_height_mm = 30};
  }

  // What zbarimg reads from the picture, one "TYPE:data" per symbol.
  static std::string scan(const fs::path& png) {
    // The quotes keep the path one shell word, and error output is dropped so that only decoded
    // symbols are compared.
    const std::string command = "zbarimg -q -Scodabar.enable '" + png.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // popen starts a shell, so an absent zbarimg does not end up here: the shell starts, the
    // output stays empty and the caller's comparison fails.
    if (!pipe) return "<zbarimg did not start>";
    std::string out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    // Just the last line break goes. If the picture held two symbols, the break between them would
    // stay and the comparison would fail.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  static Raster read_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto image = decode_png_rgba(bytes.str());
    EXPECT_TRUE(image) << path;
    return image ? *image : Raster{};
  }

  // Dark pixels (red channel below 128) inside the rectangle.
  static int dark_pixels(const Raster& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    // The right and bottom edges are exclusive, and the rectangle is clipped to the picture.
    int n = 0;
    for (std::uint32_t y = y0; y < y1 && y < image.height; ++y) {
      for (std::uint32_t x = x0; x < x1 && x < image.width; ++x) {
        // Pixels lie row by row with four bytes each, red first. In a picture 463 wide, pixel (19,
        // 50) starts at byte (50 * 463 + 19) * 4 = 92676. Widening y first keeps the product out
        // of 32-bit arithmetic.
        if (image.pixels[(std::size_t{y} * image.width + x) * 4] < 128) ++n;
      }
    }
    return n;
  }

  // Searches subfolders too, so a picture written into a folder below dir_ is also found.
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(ProductLabelTest, LayoutFollowsTheLabelSizeAndTheContent) {
  struct Case {
    std::uint32_t w_mm, h_mm;
    double price;
    bool quantity;
    std::uint32_t width, height;
    std::int32_t name_band, text_band, barcode_band;
    float name_px, text_px;
    std::uint32_t bars_width;
    std::int32_t bars_x, bars_y;
  };
  // The expected numbers hang together. The bars keep equal margins, 463 - 2 * 19 = 425 and 319 -
  // 2 * 13 = 293, and start four rows below the name band's height, 46 + 4 = 50. Text sizes scale
  // with the width, 28 * 319 / 463 = 19.2916, and ignore the height. Price and quantity take their
  // rows from the bars: 150 with neither, 115 with a quantity, 103 with a price, 69 with both.
  const std::vector<Case> cases = {
      {58, 30, 12000, false, 463, 239, 46, 34, 103, 28, 24, 425, 19, 50},
      {58, 30, 0, false, 463, 239, 46, 34, 150, 28, 24, 425, 19, 50},
      {58, 30, 0, true, 463, 239, 46, 34, 115, 28, 24, 425, 19, 50},
      {58, 30, 5, true, 463, 239, 46, 34, 69, 28, 24, 425, 19, 50},
      {40, 30, 0, false, 319, 239, 46, 34, 150, 19.2916f, 16.5356f, 293, 13, 50},
      {40, 25, 1, false, 319, 199, 38, 28, 85, 19.2916f, 16.5356f, 293, 13, 42},
  };
  for (const auto& c : cases) {
    ProductLabelContent content{.quantity = c.quantity ? std::optional<double>(2) : std::nullopt,
                                .product_name = "x",
                                .barcode = "",
                                .price = c.price,
                                .label_width_mm = c.w_mm,
                                .label_height_mm = c.h_mm};
    const auto l = label_layout(content);
    ASSERT_TRUE(l) << c.w_mm << "x" << c.h_mm;
    SCOPED_TRACE(std::to_string(c.w_mm) + "x" + std::to_string(c.h_mm) + " price " + std::to_string(c.price));
    EXPECT_EQ(l->width, c.width);
    EXPECT_EQ(l->height, c.height);
    EXPECT_EQ(l->name_band, c.name_band);
    EXPECT_EQ(l->text_band, c.text_band);
    EXPECT_EQ(l->barcode_band, c.barcode_band);
    // Scaled sizes are fractions such as 19.2916, so they are compared with a tolerance, while
    // pixel positions have to match exactly.
    EXPECT_NEAR(l->name_px, c.name_px, 0.001);
    EXPECT_NEAR(l->text_px, c.text_px, 0.001);
    EXPECT_EQ(l->bars_width, c.bars_width);
    EXPECT_EQ(l->bars_x, c.bars_x);
    EXPECT_EQ(l->bars_y, c.bars_y);
  }
}

TEST_F(ProductLabelTest, SizesOutOfRangeAreRefusedBeforeAnythingIsMade) {
  // Values just outside each limit, such as 14 and 121 for the width, plus zero and the largest
  // 32-bit number, which could wrap if it were scaled to pixels in 32 bits before the check.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> refused = {
      {0, 0}, {14, 30}, {121, 30}, {58, 9}, {58, 301}, {58, 0}, {4294967295u, 30}, {58, 4294967295u}};
  const auto folder = dir_ / "labels";
  for (const auto& [w, h] : refused) {
    auto content = label("4006381333931");
    content.label_width_mm = w;
    content.label_height_mm = h;
    const auto path = generate_product_label(content, folder);
    ASSERT_FALSE(path) << w << "x" << h;
    EXPECT_EQ(path.error(), "Label size out of range: " + std::to_string(w) + "x" + std::to_string(h) +
                                " mm (width 15 to 120 mm, height 10 to 300 mm)");
  }
  // Has to stand before the next loop, whose accepted labels create this folder. Its absence here
  // shows that the size is checked before any directory is made.
  EXPECT_FALSE(fs::exists(folder));
  // The limits themselves are allowed, and both the smallest and the largest label can really be
  // drawn.
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{15, 10}, {120, 300}}) {
    auto content = label("4006381333931");
    content.label_width_mm = w;
    content.label_height_mm = h;
    EXPECT_TRUE(generate_product_label(content, folder)) << w << "x" << h;
  }
}

TEST_F(ProductLabelTest, NamesWrapGreedilyAtWhiteSpace) {
  // Ten pixels per byte, lines of at most 100 pixels.
  const auto width = [](std::string_view s) { return static_cast<std::uint32_t>(s.size() * 10); };
  // "aaaa bbbb" is 9 bytes, 90 pixels, and fits; adding " cccc" makes 140 and starts a new line. A
  // word wider than the line stays whole on a line of its own. Runs of white space, the no-break
  // space included, become one space. Cyrillic letters take two bytes, so "Молоко" measures 120
  // here and cannot share a line with "1 л".
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {" ", {" "}},
      {"", {""}},
      {"Milk", {"Milk"}},
      {"  Milk \t 1\u00A0l  ", {"Milk 1 l"}},
      {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},
      {"aaaa aaaa aaaa aaaa", {"aaaa aaaa", "aaaa aaaa"}},
      {"tiny averyveryverylongword x", {"tiny", "averyveryverylongword", "x"}},
      {"aaaaaa bbbbbb cccccc dddddd eeeeee", {"aaaaaa", "bbbbbb", "cccccc", "dddddd", "eeeeee"}},
      {"Молоко 1 л", {"Молоко", "1 л"}},
  };
  for (const auto& [name, lines] : cases) EXPECT_EQ(wrap_label_name(name, 100, width), lines) << name;
}

TEST_F(ProductLabelTest, EverySymbologyScansBackFromTheLabel) {
  struct Case {
    std::string barcode;
    std::string scanned;
  };
  // Twelve digits are drawn as EAN-13 with a leading zero. For 03600029145 the weighted sum is 14
  // * 3 + 16 = 58, so the check digit becomes 2 whatever was given. Plain digits in Codabar get A
  // at both ends, while B12-34.5D keeps its own. Ɓ, Ć and À steer Code 128 and are not part of the
  // scanned data. The 39-character GOODS text becomes a QR code, although Code 93 could hold its
  // characters.
  const std::vector<Case> cases = {
      {"4006381333931", "EAN-13:4006381333931"},
      {"", "EAN-13:0000000000000"},
      {"036000291452", "EAN-13:0036000291452"},       // UPC-A
      {"036000291459", "EAN-13:0036000291452"},       // UPC-A, check digit corrected
      {"12345678901231", "CODE-128:12345678901231"},  // ITF-14 drawn as Code 128
      {"123456", "Codabar:A123456A"},
      {"B12-34.5D", "Codabar:B12-34.5D"},
      {"HELLO WORLD", "CODE-93:HELLO WORLD"},
      {"  PRICE-$5.50%  ", "CODE-93:PRICE-$5.50%"},
      {"Ɓ12345", "CODE-128:12345"},
      {"Ɓhello", "CODE-128:hello"},
      {"Ć12345678", "CODE-128:12345678"},
      {"ÀABCĆ1234", "CODE-128:ABC1234"},
      {"https://dorvant.example/p/1?x=2", "QR-Code:https://dorvant.example/p/1?x=2"},
      {"GOODS-000123-BATCH-77-LOT-0099-EXP-2027", "QR-Code:GOODS-000123-BATCH-77-LOT-0099-EXP-2027"},
  };
  for (const auto& c : cases) {
    const auto path = generate_product_label(label(c.barcode), dir_);
    ASSERT_TRUE(path) << c.barcode << ": " << path.error();
    EXPECT_EQ(scan(*path), c.scanned) << c.barcode;
    const auto image = read_png(*path);
    // The picture's size follows from the label's millimetres, whichever symbology is drawn.
    EXPECT_EQ(image.width, 463u);
    EXPECT_EQ(image.height, 239u);
  }
  // Every quantity and price layout scans as well.
  for (const auto& [price, quantity] : std::vector<std::pair<double, bool>>{{0, false}, {0, true}, {5, true}}) {
    // These combinations give the bars 150, 115 and 69 rows; the loop above covered 103.
    auto content = label("Ɓ12345");
    content.price = price;
    content.quantity = quantity ? std::optional<double>(1) : std::nullopt;
    const auto path = generate_product_label(content, dir_);
    ASSERT_TRUE(path);
    EXPECT_EQ(scan(*path), "CODE-128:12345") << price << " " << quantity;
  }
}

TEST_F(ProductLabelTest, RefusedBarcodesAnswerTheirMessageAndWriteNothing) {
  // Unlike the twelve-digit case, a full EAN-13 with a wrong last digit is refused: 4006381333932
  // should end in 1. Code 128 set C packs digits in pairs, so the three digits after Ć cannot be
  // encoded. The name in each message shows which symbology was chosen for the text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4006381333932", "Failed to create EAN13 barcode: Invalid checksum"},
      {"abc", "Failed to create Codabar barcode: Barcode data is invalid"},
      {"Hello", "Failed to create Code93 barcode: Barcode data is invalid"},
      {"Ж", "Failed to create Code128 barcode: Barcode data is invalid"},
      {"Ć123", "Failed to create Code128 barcode: Could not generate barcode data"},
  };
  for (const auto& [barcode, message] : cases) {
    const auto path = generate_product_label(label(barcode), dir_);
    ASSERT_FALSE(path) << barcode;
    EXPECT_EQ(path.error(), message);
  }
  // Looked up once after all refusals, so a file left by one of them would be seen here.
  EXPECT_TRUE(files().empty());
}

TEST_F(ProductLabelTest, WithoutAUsableFontNothingIsDrawn) {
  const auto not_a_font = dir_ / "notes.ttf";
  std::ofstream(not_a_font) << "plain text";
  // One path that does not exist, one file that exists but holds no font, and a Windows path. The
  // views do not own their text, so not_a_font has to outlive the call.
  const std::array<std::string_view, 3> fonts = {"/nonexistent/Roboto-Regular.ttf", not_a_font.c_str(),
                                                 "C:\\Windows\\Fonts\\arial.ttf"};
  const auto path = generate_product_label(label("4006381333931"), dir_ / "out", fonts);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "No system font found. Please ensure Windows fonts are installed.");
  // The label folder is separate from dir_, which already holds notes.ttf. That it was not created
  // shows that the font is loaded before the output folder is made.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(ProductLabelTest, FilesAreNamedNewInTheirFolderWithItsParentsCreated) {
  const auto folder = dir_ / "a" / "b";
  const auto first = generate_product_label(label("4006381333931"), folder);
  const auto second = generate_product_label(label("4006381333931"), folder);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& p : {*first, *second}) {
    EXPECT_EQ(p.parent_path(), folder);
    // The name carries a random version 4 UUID: the third group starts with 4 and the fourth with
    // 8, 9, a or b. Two labels with equal content therefore get different files.
    EXPECT_TRUE(std::regex_match(p.filename().string(),
                                 std::regex("product_label_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                            "[0-9a-f]{12}\\.png")))
        << p;
  }
  // A folder that cannot be made: a file stands in its way.
  std::ofstream(dir_ / "blocked") << "x";
  // The regular file "blocked" would have to be a directory here, so creating "labels" below it
  // fails and the generator has to answer with an error.
  const auto blocked = generate_product_label(label("4006381333931"), dir_ / "blocked" / "labels");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Не создан каталог для этикетки: ")) << blocked.error();
}

TEST_F(ProductLabelTest, BandsHoldWhatTheyShow) {
  struct Case {
    std::string name, barcode;
    bool name_inked, bars_inked;
  };
  const std::vector<Case> cases = {
      {"Milk 1 l", "4006381333931", true, true},
      {"", "4006381333931", false, true},
      {"Milk", "   ", true, false},  // a white barcode band, the spaces as text
  };
  for (const auto& c : cases) {
    const auto path = generate_product_label(label(c.barcode, c.name), dir_);
    ASSERT_TRUE(path) << c.name;
    const auto image = read_png(*path);
    // Name band rows 4..50, bars at (19, 50) 425 x 103, text below from row 157.
    EXPECT_EQ(dark_pixels(image, 0, 0, 463, 50) > 0, c.name_inked) << c.name;
    // The far edges are the bars' start plus their size: 19 + 425 = 444 and 50 + 103 = 153.
    EXPECT_EQ(dark_pixels(image, 19, 50, 444, 153) > 0, c.bars_inked) << c.barcode;
    EXPECT_EQ(dark_pixels(image, 0, 0, 19, 239), 0) << "left margin";
  }
  // A name of five lines shows its first three, all inside the name band.
  const auto path = generate_product_label(
      label("4006381333931", "Premium-diesel-fuel Euro-5-standard winter-grade-blend canister-twenty-litres extra"),
      dir_);
  ASSERT_TRUE(path);
  const auto image = read_png(*path);
  // Ink in the band shows that an overlong name is still drawn and not dropped. The scan that
  // follows shows that the lines left out do not run into the bars, which begin at row 50.
  EXPECT_GT(dark_pixels(image, 0, 4, 463, 50), 0);
  EXPECT_EQ(scan(*path), "EAN-13:4006381333931");
}

}  // namespace
}  // namespace dorvant::barcode
