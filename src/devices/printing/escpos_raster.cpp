#include "devices/printing/escpos_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace dorvant::printing {

namespace {

using types::AppError;

// Rec. 709 luma of one pixel in integer arithmetic; grey kept, alpha dropped without compositing.
std::uint8_t grey_of(const std::uint8_t* p, unsigned channels) {
  if (channels <= 2) return p[0];
  return static_cast<std::uint8_t>((2126u * p[0] + 7152u * p[1] + 722u * p[2]) / 10000u);
}

std::vector<std::uint8_t> to_grey(const PixelImage& image) {
  const std::size_t count = std::size_t{image.width} * image.height;
  std::vector<std::uint8_t> grey(count);
  const std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, p += image.channels) grey[i] = grey_of(p, image.channels);
  return grey;
}

// Source index for target index i: min(floor((i + 0.5) * source / target), source - 1).
std::vector<std::uint32_t> sample_map(std::uint32_t target, std::uint32_t source) {
  std::vector<std::uint32_t> map(target);
  for (std::uint32_t i = 0; i < target; ++i) {
    const double s = std::floor((static_cast<double>(i) + 0.5) * source / target);
    map[i] = std::min(static_cast<std::uint32_t>(s), source - 1);
  }
  return map;
}

// Height after scaling to `width` columns: computed in single precision, quotient first, then
// rounded half away from zero and saturated; at least 1.
std::uint32_t scaled_height(std::uint32_t width, std::uint32_t from_width, std::uint32_t from_height) {
  const float quotient = static_cast<float>(width) / static_cast<float>(from_width);
  const float h = std::round(quotient * static_cast<float>(from_height));
  std::uint32_t rows = 0;
  if (h >= 4294967295.0f) {
    rows = std::numeric_limits<std::uint32_t>::max();
  } else if (h > 0) {
    rows = static_cast<std::uint32_t>(h);
  }
  return std::max<std::uint32_t>(1, rows);
}

void add_clamped(std::uint8_t& px, int delta) {
  const int v = px + delta;
  px = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void dither(std::uint8_t* buf, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = buf + y * width;
    std::uint8_t* next = y + 1 < height ? row + width : nullptr;
    for (std::size_t x = 0; x < width; ++x) {
      const int v = row[x];
      const int now = v >= 128 ? 255 : 0;
      row[x] = static_cast<std::uint8_t>(now);
      const int e = v - now;  // -127..127; each share is truncated toward zero
      const bool has_right = x + 1 < width;
      if (has_right) add_clamped(row[x + 1], e * 7 / 16);
      if (next) {
        if (x > 0) add_clamped(next[x - 1], e * 3 / 16);
        add_clamped(next[x], e * 5 / 16);
        if (has_right) add_clamped(next[x + 1], e / 16);
      }
    }
  }
}

void put_u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

types::Result<RasterFit> fit_to_width(std::uint32_t width, std::uint32_t height, std::uint32_t max_width) {
  RasterFit fit{width, height, {}, {}};
  if (width > max_width) {
    fit.height = scaled_height(max_width, width, height);
    if (max_width == 0 || height == 0) return std::unexpected(AppError::General("Image has invalid dimensions"));
    fit.width = max_width;
    fit.cols = sample_map(max_width, width);
    fit.rows = sample_map(fit.height, height);
  } else {
    if (width == 0 || height == 0) return std::unexpected(AppError::General("Image has invalid dimensions"));
  }
  if ((std::size_t{fit.width} + 7) / 8 > 0xFFFF)
    return std::unexpected(AppError::General("Image has invalid dimensions"));
  return fit;
}

std::string escpos_raster_command(std::string_view packed, std::size_t row_bytes, std::size_t height) {
  const std::size_t blocks = (height + kMaxRasterBlockRows - 1) / kMaxRasterBlockRows;
  std::string out;
  out.reserve(3 + blocks * 8 + row_bytes * height + 4);
  out.append("\x1B\x61\x01", 3);
  for (std::size_t first = 0; first < height; first += kMaxRasterBlockRows) {
    const std::size_t rows = std::min<std::size_t>(kMaxRasterBlockRows, height - first);
    out.append("\x1D\x76\x30\x00", 4);
    put_u16(out, static_cast<std::uint32_t>(row_bytes));
    put_u16(out, static_cast<std::uint32_t>(rows));
    out.append(packed.substr(first * row_bytes, rows * row_bytes));
  }
  out.append("\x0A\x1B\x61\x00", 4);
  return out;
}

types::Result<std::string> image_to_escpos_raster(const PixelImage& image, std::uint32_t max_width) {
  if (image.channels < 1 || image.channels > 4 ||
      image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
    return std::unexpected(AppError::General("Invalid image buffer"));
  }
  const auto fit = DORVANT_TRY(fit_to_width(image.width, image.height, max_width));
  const std::uint32_t width = fit.width;
  const std::uint32_t height = fit.height;
  std::vector<std::uint8_t> grey;
  if (!fit.cols.empty()) {
    // Only the sampled pixels are converted to grey.
    const unsigned ch = image.channels;
    grey.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* src = image.pixels.data() + std::size_t{fit.rows[y]} * image.width * ch;
      std::uint8_t* dst = grey.data() + std::size_t{y} * width;
      for (std::uint32_t x = 0; x < width; ++x) dst[x] = grey_of(src + std::size_t{fit.cols[x]} * ch, ch);
    }
  } else {
    grey = to_grey(image);
  }

  const std::size_t padded = (std::size_t{width} + 7) / 8 * 8;
  const std::size_t row_bytes = padded / 8;
  if (padded != width) {
    std::vector<std::uint8_t> wide(padded * height, 255);
    for (std::size_t y = 0; y < height; ++y) {
      std::copy_n(grey.data() + y * width, width, wide.data() + y * padded);
    }
    grey = std::move(wide);
  }

  dither(grey.data(), padded, height);

  std::string packed(row_bytes * height, '\0');
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = grey.data() + y * padded;
    for (std::size_t b = 0; b < row_bytes; ++b) {
      unsigned byte = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (row[b * 8 + bit] < 128) byte |= 0x80u >> bit;
      }
      packed[y * row_bytes + b] = static_cast<char>(byte);
    }
  }
  return escpos_raster_command(packed, row_bytes, height);
}

}  // namespace dorvant::printing
