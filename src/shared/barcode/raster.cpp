#include "shared/barcode/raster.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace dorvant::barcode {

Raster Raster::filled(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t fill) {
  return Raster{width, height, channels, std::vector<std::uint8_t>(std::size_t{width} * height * channels, fill)};
}

std::expected<std::string, std::string> encode_png(const Raster& image) {
  if ((image.channels != 1 && image.channels != 4) || image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
    return std::unexpected(std::string("invalid image buffer"));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = image.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected(why);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected(why);
  }
  out.resize(size);
  return out;
}

std::expected<Raster, std::string> decode_png_rgba(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected(why);
  }
  png.format = PNG_FORMAT_RGBA;
  Raster out{png.width, png.height, 4, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected(why);
  }
  return out;
}

Raster resize_nearest(const Raster& image, std::uint32_t width, std::uint32_t height) {
  Raster out{width, height, image.channels, std::vector<std::uint8_t>(std::size_t{width} * height * image.channels)};
  if (image.width == 0 || image.height == 0) return out;
  std::vector<std::uint32_t> columns(width);
  for (std::uint32_t x = 0; x < width; ++x) {
    columns[x] = std::min<std::uint32_t>(
        image.width - 1,
        static_cast<std::uint32_t>((std::uint64_t{x} * 2 + 1) * image.width / (std::uint64_t{width} * 2)));
  }
  const std::size_t c = image.channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto sy = std::min<std::uint32_t>(
        image.height - 1,
        static_cast<std::uint32_t>((std::uint64_t{y} * 2 + 1) * image.height / (std::uint64_t{height} * 2)));
    const std::uint8_t* src = image.pixels.data() + std::size_t{sy} * image.width * c;
    std::uint8_t* dst = out.pixels.data() + std::size_t{y} * width * c;
    for (std::uint32_t x = 0; x < width; ++x) std::memcpy(dst + x * c, src + columns[x] * c, c);
  }
  return out;
}

}  // namespace dorvant::barcode
