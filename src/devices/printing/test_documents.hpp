#pragma once
// The documents an operator prints to check a receipt printer, as ESC/POS bytes.
//
//   auto raster = image_to_escpos_raster(picture, 384);
//   send_to_serial_printer(port, image_test_document(*raster), 500ms);
//
// The image documents: ESC @, ESC a 1, the raster, ESC a 0, the test text, three feeds, full cut.

#include <string>
#include <string_view>

namespace dorvant::printing {

// Heading "=== IMAGE TEST ===".
std::string image_test_document(std::string_view raster);
// Heading "=== USB IMAGE TEST ===" and the line "Printer: {name}".
std::string usb_image_test_document(std::string_view raster, std::string_view printer_name);
// 380 bytes: a 48 x 48 dot checkerboard of 8 x 8 squares, the top left one black
// (GS v 0 header 1D 76 30 00 06 00 30 00).
std::string pattern_test_document();

}  // namespace dorvant::printing
