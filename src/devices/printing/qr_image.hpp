#pragma once
// QR code pictures for receipts: error correction M, the smallest version that holds the text,
// a quiet zone of 4 modules, square modules of floor(400 / (modules + 8)) pixels (at least 1),
// dark 0 and light 255 in 8-bit grey. A version 1 code is 377 x 377 pixels, version 40 370 x 370.
//
//   auto qr = qr_code_image(order_id);               // decoded pixels, ready for the raster
//   auto path = save_qr_png(order_id, private_dir);  // the same picture as a PNG file
//   auto png = barcode::encode_png(*qr);              // PNG bytes of any picture

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "devices/printing/escpos_raster.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::printing {

// The side the QR picture's modules are fitted into.
inline constexpr std::uint32_t kQrPictureSize = 400;

// Fails with General "Failed to generate QR code: data too long" (or another encoder text).
types::Result<PixelImage> qr_code_image(std::string_view text);

// The ESC/POS raster command of the QR picture of `text` for a printer `max_width` dots wide:
// the same bytes as image_to_escpos_raster(qr_code_image(text), max_width), drawn straight
// into the printed dots at their size. The qr_code_image and image_to_escpos_raster failures.
types::Result<std::string> qr_code_escpos_raster(std::string_view text, std::uint32_t max_width);

// Writes the QR picture of `text` to a new file "qr_{uuid}.png" in `folder`, created
// exclusively with mode 0600 (an existing name is never reused or followed), and returns its
// path. The caller deletes it when done. Failures: the qr_code_image texts, and "Failed to save
// QR code: {}" with the PNG library's or the system's text.
types::Result<std::filesystem::path> save_qr_png(std::string_view text, const std::filesystem::path& folder);

}  // namespace dorvant::printing
