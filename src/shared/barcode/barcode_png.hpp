#pragma once
// Barcode pictures as PNG bytes: the symbology is chosen from the text, the bars are drawn one
// pixel per module, black on white, and the narrow symbologies are widened to twice their width.
//
//   auto type = barcode::detect_barcode_type("4006381333931");    // BarcodeType::EAN13
//   auto png = barcode::render_barcode_png("4006381333931", 103);  // PNG bytes, or the message
//   // "Failed to create EAN13 barcode: Invalid checksum" for a wrong 13th digit
//
// Every failure is one message text, the step's prefix and the underlying text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shared/barcode/raster.hpp"
#include "shared/barcode/symbologies.hpp"

namespace dorvant::barcode {

enum class BarcodeType { EAN13, Code128, Code93, Codabar, UPCA, ITF14, QRCode, DataMatrix };

// The variant name ("EAN13", "QRCode", ...).
std::string_view barcode_type_name(BarcodeType type);

// The first rule that matches the (trimmed) text:
//   QRCode      begins with "http://", "https://" or "www.", holds / ? & =, or is over 100 bytes;
//   DataMatrix  over 30 bytes, or holds a control character (below 32, or 127 to 159);
//   UPCA / ITF14 / EAN13   exactly 12 / 14 / 13 ASCII digits;
//   Codabar     every character, small letters read as capitals, one of "0123456789-$:/.+ABCD";
//   Code93      all ASCII;
//   Code128     anything else.
BarcodeType detect_barcode_type(std::string_view text);

// Grey PNG of the modules, one pixel each, `height` rows; the message text on failure.
std::expected<std::string, std::string> bars_png(const Modules& modules, std::uint32_t height);

// The picture twice as wide: every pixel doubled across, as RGBA. Failures: "Failed to decode
// generated PNG: {}", "Failed to re-encode stretched PNG: {}".
std::expected<std::string, std::string> stretch_barcode_png(std::string_view png);

// Code 128 bars of `text` (symbologies.hpp: set selection), `bar_height` rows, widened.
// Failures: "Failed to create Code128 barcode: {}", "Failed to generate Code128 PNG: {}".
std::expected<std::string, std::string> render_code128_png(std::string_view text, std::uint32_t bar_height);

// A QR symbol of the bytes of `text` at error correction M as 8-bit grey: a quiet zone of four
// modules around, modules of size / (modules + 8) pixels but at least 1, dark 0, light 255.
// Failures: "Failed to generate QR code: {}", "Failed to encode QR code as PNG: {}".
std::expected<std::string, std::string> render_qr_png(std::string_view text, std::uint32_t size);

// The picture of an encoded QR symbol: `modules` holds modules_across x modules_across bytes, row
// by row, a module dark when its lowest bit is set (the encoder's own form). A quiet zone of four
// modules around, modules of size / (modules_across + 8) pixels but at least 1, dark 0, light
// 255, one grey channel.
Raster draw_qr_symbol(const std::uint8_t* modules, std::uint32_t modules_across, std::uint32_t size);

// The bars of the label for the trimmed, non-empty text `data`, `height` rows:
//   EAN13     EAN-13 of the text; its 13th digit must be the check digit; not widened;
//   UPCA      "0" and the 12 digits with the 12th made the check digit, as EAN-13, not widened;
//             when that fails, a line on standard error and Code 128 of the text;
//   ITF14, Code128   render_code128_png;
//   Codabar   "A" put before and after unless the text begins / ends with A, B, C or D; widened;
//   Code93    Code 93 of the text, widened;
//   QRCode, DataMatrix   render_qr_png(data, height).
// Failures: "Failed to create <type> barcode: {}" and "Failed to generate <type> PNG: {}"
// ("UPC-A" for the UPC-A drawing), and those of the functions above.
std::expected<std::string, std::string> render_barcode_png(std::string_view data, BarcodeType type,
                                                           std::uint32_t height);

}  // namespace dorvant::barcode
