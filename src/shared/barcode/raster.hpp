#pragma once
// Plain 8-bit pictures for labels and receipts: PNG in and out and nearest-neighbour resizing.
//
//   auto bars = barcode::decode_png_rgba(png_bytes);          // any PNG, as RGBA
//   auto wide = barcode::resize_nearest(*bars, 425, 103);     // exact size, aspect not kept
//   auto out = barcode::encode_png(wide);
//
// Failures are the PNG library's texts.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::barcode {

// Rows top to bottom; `channels` bytes per pixel: 1 grey, 2 grey and alpha, 3 RGB or 4 RGBA.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 4;
  std::vector<std::uint8_t> pixels;

  // A picture of the given size with every byte `fill`.
  static Raster filled(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t fill);
};

// Fails with "invalid image buffer" when the size, the channels and the pixels disagree.
std::expected<std::string, std::string> encode_png(const Raster& image);

// Any PNG, converted to 8-bit RGBA.
std::expected<Raster, std::string> decode_png_rgba(std::string_view png);

// Exactly `width` x `height` (both above 0) with nearest-neighbour sampling.
Raster resize_nearest(const Raster& image, std::uint32_t width, std::uint32_t height);

}  // namespace dorvant::barcode
