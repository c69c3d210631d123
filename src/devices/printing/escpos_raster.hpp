#pragma once
// A decoded picture turned into ESC/POS raster: grey, scaled down to the printer's width,
// padded to whole bytes, Floyd-Steinberg dithered and packed one bit per dot into GS v 0.
//
//   PixelImage logo{.width = 500, .height = 300, .channels = 4, .pixels = rgba};
//   auto bytes = image_to_escpos_raster(logo, 384);   // 384 x 230 dots, centred
//
// The command: ESC a 1 (centre), then one GS v 0 block per 65535 rows (1D 76 30 00, bytes per
// row and rows as 16-bit little-endian numbers, the rows top to bottom, leftmost dot in bit 7,
// set bit = black), then LF and ESC a 0 (left). A picture of at most 65535 rows is one block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/barcode/raster.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::printing {

// Decoded pixels, rows top to bottom, `channels` bytes per pixel: 1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA. `pixels` holds width x height x channels bytes. The one picture type of the
// barcode area, so labels, QR codes and receipts share their PNG code.
using PixelImage = barcode::Raster;

// Rows of one GS v 0 block at most (its row field has 16 bits).
inline constexpr std::uint32_t kMaxRasterBlockRows = 65535;

// The ESC/POS raster command for a printer `max_width` dots wide. Pictures wider than that are
// scaled down to exactly `max_width` columns (aspect kept, nearest neighbour); narrower ones
// are never scaled. Fails with General "Image has invalid dimensions" when the picture ends up
// 0 wide or high, or a row would need more bytes than the 16-bit field holds, and with General
// "Invalid image buffer" when the buffer does not match the stated size and channels.
types::Result<std::string> image_to_escpos_raster(const PixelImage& image, std::uint32_t max_width);

// A picture fitted to a printer as image_to_escpos_raster fits it: its size in dots, and for a
// scaled picture the source column of each column and the source row of each row (both empty
// when it is not scaled). The same "Image has invalid dimensions" failures.
struct RasterFit {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> cols;
  std::vector<std::uint32_t> rows;
};
types::Result<RasterFit> fit_to_width(std::uint32_t width, std::uint32_t height, std::uint32_t max_width);

// The raster command of `height` packed rows of `row_bytes` bytes each (leftmost dot in bit 7,
// set bit = black), in GS v 0 blocks of at most kMaxRasterBlockRows rows.
std::string escpos_raster_command(std::string_view packed, std::size_t row_bytes, std::size_t height);

}  // namespace dorvant::printing
