/*
 * Converts rasters to and from PNG through libpng and rescales them. Encoding checks the buffer,
 * builds a table of row pointers and lets write_rows drive libpng, whose callbacks fill a PngSink
 * with either the file's bytes or an error text. Decoding uses libpng's simplified png_image
 * interface instead, so it needs no callbacks or jumps. Nothing is shared between calls.
 */
#include "shared/barcode/raster.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace dorvant::barcode {

Raster Raster::filled(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t fill) {
  return Raster{width, height, channels, std::vector<std::uint8_t>(std::size_t{width} * height * channels, fill)};
}

namespace {

// One sink serves as both libpng's I/O pointer and its error pointer. It belongs to encode_png's
// frame, so its strings survive the jump out of a failed write.
struct PngSink {
  std::string bytes;
  std::string error;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}
void flush_nothing(png_structp) {}
// libpng requires that an error handler never returns. The text is stored first, then the jump
// lands at the setjmp in write_rows.
[[noreturn]] void fail_write(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(png_get_error_ptr(png))->error = message ? message : "PNG error";
  std::longjmp(png_jmpbuf(png), 1);
}
void warn_nothing(png_structp, png_const_charp) {}

// libpng's setjmp contract: no object with a destructor lives in this frame. Rows are filtered
// "up" only and compressed at zlib's fastest level: bars and labels repeat row after row, so
// this is both the smallest and by far the quickest choice.
bool write_rows(const Raster& image, png_bytep* rows, PngSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, fail_write, warn_nothing);
  if (!png) {
    sink.error = "cannot create PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass; a later libpng error comes back here with a non-zero value
  // and sink.error already set. Neither pointer changes after this point, so both can still be
  // released.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (sink.error.empty()) sink.error = "cannot create PNG info";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, append_bytes, flush_nothing);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 1);
  // Indexed by channels - 1, so 3 channels pick RGB; encode_png has already limited channels to
  // 1..4.
  static constexpr int kColour[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, image.width, image.height, 8, kColour[image.channels - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::expected<std::string, std::string> encode_png(const Raster& image) {
  // The row pointers below rely on this size: a 2 x 2 RGB picture must hold exactly 12 bytes.
  if (image.channels < 1 || image.channels > 4 || image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
    return std::unexpected(std::string("invalid image buffer"));
  }
  // The vector lives here, not in write_rows, because a longjmp would skip its destructor there.
  std::vector<png_bytep> rows(image.height);
  const std::size_t stride = std::size_t{image.width} * image.channels;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
  }
  PngSink sink;
  // Only a starting capacity: 100 x 100 grey pixels reserve 2274 bytes, and the string grows if
  // needed.
  sink.bytes.reserve(stride * image.height / 8 + 1024);
  if (!write_rows(image, rows.data(), sink)) return std::unexpected(std::move(sink.error));
  return std::move(sink.bytes);
}

std::expected<Raster, std::string> decode_png_rgba(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected(why);
  }
  // Set before PNG_IMAGE_SIZE, which computes the buffer size from this format.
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
  // Without this return, width - 1 or height - 1 would wrap around for an empty source; the result
  // stays all zero.
  if (image.width == 0 || image.height == 0) return out;
  std::vector<std::uint32_t> columns(width);
  for (std::uint32_t x = 0; x < width; ++x) {
    // Samples at pixel centres in 64-bit arithmetic. Stretching 2 columns to 5 gives source
    // columns 0, 0, 1, 1, 1.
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
