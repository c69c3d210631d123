#include "devices/printing/test_documents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dorvant::printing {
namespace {

const std::string kRaster("\x1B\x61\x01\x1D\x76\x30\x00\x01\x00\x01\x00\x80\x0A\x1B\x61\x00", 16);

TEST(TestDocuments, ImageDocumentsFrameTheRaster) {
  struct Case {
    std::string doc;
    std::string middle;
  };
  const std::vector<Case> cases = {
      {image_test_document(kRaster), "\n=== IMAGE TEST ===\n"},
      {usb_image_test_document(kRaster, "Kassa 'A'"), "\n=== USB IMAGE TEST ===\nPrinter: Kassa 'A'\n"},
  };
  const std::string tail = "If you see this text,\nthe printer is working!\nCheck if image appears above.\n\n\n\n\n" +
                           std::string("\x1D\x56\x00", 3);
  for (const auto& c : cases) {
    EXPECT_EQ(c.doc,
              std::string("\x1B\x40\x1B\x61\x01", 5) + kRaster + std::string("\x1B\x61\x00", 3) + c.middle + tail);
  }
  // The fixed parts: 5 + 3 before and after the raster, 20 + 22 + 24 + 31 + 3 + 3 bytes of text and cut.
  EXPECT_EQ(image_test_document(kRaster).size(), 5 + kRaster.size() + 3 + 20 + 22 + 24 + 31 + 3 + 3);
}

TEST(TestDocuments, PatternIsACheckerboardOf380Bytes) {
  const auto doc = pattern_test_document();
  ASSERT_EQ(doc.size(), 380u);
  EXPECT_EQ(doc.substr(0, 28), std::string("\x1B\x40\x1B\x61\x01\n=== PATTERN TEST ===\n\n", 28));
  EXPECT_EQ(doc.substr(28, 8), std::string("\x1D\x76\x30\x00\x06\x00\x30\x00", 8));
  const auto dots = doc.substr(36, 288);
  struct Case {
    int row;
    int byte;
    char want;
  };
  const std::vector<Case> cases = {{0, 0, '\xFF'}, {0, 1, '\x00'},  {7, 0, '\xFF'},  {8, 0, '\x00'},
                                   {8, 1, '\xFF'}, {47, 5, '\xFF'}, {40, 4, '\x00'}, {16, 2, '\xFF'}};
  for (const auto& c : cases) EXPECT_EQ(dots[c.row * 6 + c.byte], c.want) << c.row << "/" << c.byte;
  EXPECT_TRUE(doc.ends_with(
      std::string("\x1B\x61\x00\n\nYou should see a\ncheckerboard pattern above\n\n\n\n\n\x1D\x56\x00", 56)));
}

}  // namespace
}  // namespace dorvant::printing
