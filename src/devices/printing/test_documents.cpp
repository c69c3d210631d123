/*
 * Builds three printer test jobs by joining ready-made command strings around a picture; each job
 * starts with a reset and ends with feed and cut.
 */
#include "devices/printing/test_documents.hpp"

namespace dorvant::printing {

namespace {

const std::string kInit("\x1B\x40", 2);
const std::string kCentre("\x1B\x61\x01", 3);
// The explicit length keeps the closing zero byte; without it the string would end after two
// bytes.
const std::string kLeft("\x1B\x61\x00", 3);
const std::string kFeedAndCut("\n\n\n\x1D\x56\x00", 6);
const std::string kWorkingText = "If you see this text,\nthe printer is working!\nCheck if image appears above.\n\n";

}  // namespace

std::string image_test_document(std::string_view raster) {
  return kInit + kCentre + std::string(raster) + kLeft + "\n=== IMAGE TEST ===\n" + kWorkingText + kFeedAndCut;
}

std::string usb_image_test_document(std::string_view raster, std::string_view printer_name) {
  return kInit + kCentre + std::string(raster) + kLeft +
         "\n=== USB IMAGE TEST ===\nPrinter: " + std::string(printer_name) + "\n" + kWorkingText + kFeedAndCut;
}

std::string pattern_test_document() {
  std::string out = kInit + kCentre + "\n=== PATTERN TEST ===\n\n" + std::string("\x1D\x76\x30\x00\x06\x00\x30\x00", 8);
  for (int row = 0; row < 48; ++row) {
    // Each byte covers eight dots across, so row / 8 + b counts squares: row 0, byte 0 gives 0,
    // black; row 8, byte 0 gives 1, white.
    for (int b = 0; b < 6; ++b) out += (row / 8 + b) % 2 == 0 ? '\xFF' : '\x00';
  }
  return out + kLeft + "\n\nYou should see a\ncheckerboard pattern above\n\n" + kFeedAndCut;
}

}  // namespace dorvant::printing
