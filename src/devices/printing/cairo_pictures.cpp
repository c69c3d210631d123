#include "devices/printing/cairo_pictures.hpp"

#include <cstddef>
#include <cstdint>

namespace dorvant::printing {

CairoSurface opaque_surface(const PixelImage& image) {
  CairoSurface surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  auto* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const std::size_t c = image.channels;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * c;
      const unsigned alpha = (c == 2 || c == 4) ? p[c - 1] : 255;
      auto on_white = [alpha](unsigned v) { return (v * alpha + 255 * (255 - alpha) + 127) / 255; };
      const unsigned r = on_white(p[0]);
      const unsigned g = on_white(c >= 3 ? p[1] : p[0]);
      const unsigned b = on_white(c >= 3 ? p[2] : p[0]);
      row[x] = (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

PixelImage grey_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const auto width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
  const auto height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
  const int stride = cairo_image_surface_get_stride(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  PixelImage grey{.width = width, .height = height, .channels = 1, .pixels = {}};
  grey.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) grey.pixels[std::size_t{y} * width + x] = (row[x] >> 16) & 0xFF;
  }
  return grey;
}

}  // namespace dorvant::printing
