/*
 * Text becomes a picture in two steps: a chain of tests picks the symbology, then a dispatcher
 * sends the text to the matching encoder. Linear codes share one helper that draws the encoded
 * bars and can double their width, while QR symbols come from libqrencode and are drawn module by
 * module. Each step yields PNG bytes or a message, and the first failure is returned, except that
 * a failed UPC-A encoding falls back to Code 128.
 */
#include "shared/barcode/barcode_png.hpp"

#include <qrencode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "shared/barcode/raster.hpp"
#include "shared/logging/console.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::barcode {

namespace {

using Png = std::expected<std::string, std::string>;

std::unexpected<std::string> fail(std::string_view prefix, std::string_view why) {
  return std::unexpected(std::string(prefix) + std::string(why));
}

bool all_digits(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decodes characters instead of testing bytes, because bytes 128 to 159 also occur inside ordinary
// letters: U+0440 is D1 80 and must not count as a control character.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = types::decode_utf8_at(text, i);
    // A byte that does not decode is stepped over alone, so the loop still advances and broken
    // UTF-8 is not taken for a control character.
    if (!ch) {
      ++i;
      continue;
    }
    if (ch->code < 32 || (ch->code >= 127 && ch->code <= 159)) return true;
    i += ch->length;
  }
  return false;
}

bool codabar_text(std::string_view text) {
  static constexpr std::string_view kSet = "0123456789-$:/.+ABCD";
  return std::all_of(text.begin(), text.end(), [](char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return kSet.find(c) != std::string_view::npos;
  });
}

bool is_start_stop(char c) { return c >= 'A' && c <= 'D'; }

std::string qr_error_text(int err) {
  switch (err) {
    case ERANGE:
      return "data too long";
    case ENOMEM:
      return "out of memory";
    case EINVAL:
      return "invalid input";
    default:
      return "encoding failed";
  }
}

// Bars of a linear symbology under the step texts of `name`, optionally widened.
Png linear_png(std::string_view name, const Encoded& bars, std::uint32_t height, bool widened) {
  if (!bars) return fail("Failed to create " + std::string(name) + " barcode: ", bars.error());
  auto png = bars_png(*bars, height);
  if (!png) return fail("Failed to generate " + std::string(name) + " PNG: ", png.error());
  if (!widened) return png;
  return stretch_barcode_png(*png);
}

Png upca_png(std::string_view data, std::uint32_t height) {
  std::string digits(data);
  // The size test guards index 11. "036000291453" becomes "036000291452", and the zero put in
  // front gives the 13 digits "0036000291452".
  if (digits.size() == 12) digits[11] = upc_check_digit(digits);
  auto bars = encode_ean13("0" + digits);
  if (!bars) {
    logging::print_line(logging::Console::Err, "UPC-A generation failed (" + bars.error() + "), fallback to Code128");
    return render_code128_png(data, height);
  }
  auto png = bars_png(*bars, height);
  if (!png) return fail("Failed to generate UPC-A PNG: ", png.error());
  return png;
}

Png codabar_png(std::string_view data, std::uint32_t height) {
  std::string text;
  // Codabar needs a start and a stop character: "12345" becomes "A12345A" and "B12" becomes
  // "B12A". Emptiness is tested first because front() and back() are undefined on an empty view.
  if (data.empty() || !is_start_stop(data.front())) text.push_back('A');
  text.append(data);
  if (data.empty() || !is_start_stop(data.back())) text.push_back('A');
  return linear_png("Codabar", encode_codabar(text), height, true);
}

}  // namespace

std::string_view barcode_type_name(BarcodeType type) {
  // Indexed by the enumerator's value, so the names must stay in the order of BarcodeType.
  static constexpr std::array<std::string_view, 8> kNames = {"EAN13", "Code128", "Code93", "Codabar",
                                                             "UPCA",  "ITF14",   "QRCode", "DataMatrix"};
  return kNames[static_cast<std::size_t>(type)];
}

// The order decides, since the sets overlap: thirteen digits would also pass as Codabar, so the
// digit counts come first. "12345" gives Codabar and "SKU-7" gives Code93. Empty text ends as
// Codabar, because a test over no characters holds.
BarcodeType detect_barcode_type(std::string_view t) {
  if (t.starts_with("http://") || t.starts_with("https://") || t.starts_with("www.") ||
      t.find_first_of("/?&=") != std::string_view::npos || t.size() > 100) {
    return BarcodeType::QRCode;
  }
  if (t.size() > 30 || has_control_character(t)) return BarcodeType::DataMatrix;
  if (all_digits(t, 12)) return BarcodeType::UPCA;
  if (all_digits(t, 14)) return BarcodeType::ITF14;
  if (all_digits(t, 13)) return BarcodeType::EAN13;
  if (codabar_text(t)) return BarcodeType::Codabar;
  if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
    return BarcodeType::Code93;
  return BarcodeType::Code128;
}

std::expected<std::string, std::string> bars_png(const Modules& modules, std::uint32_t height) {
  const auto width = static_cast<std::uint32_t>(modules.size());
  auto image = Raster::filled(width, height, 1, 255);
  // Without rows there is no first row to draw into. Otherwise row 0 is drawn once and copied
  // down.
  if (height > 0) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (modules[x]) image.pixels[x] = 0;
    }
    for (std::uint32_t y = 1; y < height; ++y) {
      std::copy_n(image.pixels.data(), width, image.pixels.data() + std::size_t{y} * width);
    }
  }
  return encode_png(image);
}

std::expected<std::string, std::string> stretch_barcode_png(std::string_view png) {
  auto source = decode_png_rgba(png);
  if (!source) return fail("Failed to decode generated PNG: ", source.error());
  auto wide = Raster::filled(source->width * 2, source->height, 4, 255);
  const std::size_t pixels = std::size_t{source->width} * source->height;
  // Pixel i goes to output pixels 2i and 2i + 1 without row arithmetic, because the row length
  // doubles too: in a picture 3 wide, pixel 4 (row 1, column 1) goes to 8 and 9, which are columns
  // 2 and 3 of row 1.
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* pixel = source->pixels.data() + i * 4;
    std::copy_n(pixel, 4, wide.pixels.data() + i * 8);
    std::copy_n(pixel, 4, wide.pixels.data() + i * 8 + 4);
  }
  auto out = encode_png(wide);
  if (!out) return fail("Failed to re-encode stretched PNG: ", out.error());
  return out;
}

std::expected<std::string, std::string> render_code128_png(std::string_view text, std::uint32_t bar_height) {
  return linear_png("Code128", encode_code128(text), bar_height, true);
}

Raster draw_qr_symbol(const std::uint8_t* modules, std::uint32_t modules_across, std::uint32_t size) {
  // Rounded down to whole pixels: size 300 with 25 modules gives 300 / 33 = 9 and a side of 297.
  // Size 20 would give 0, so the minimum of 1 makes the side 33, larger than asked.
  const std::uint32_t scale = std::max<std::uint32_t>(1, size / (modules_across + 8));
  const std::uint32_t side = (modules_across + 8) * scale;
  auto image = Raster::filled(side, side, 1, 255);
  for (std::uint32_t my = 0; my < modules_across; ++my) {
    for (std::uint32_t mx = 0; mx < modules_across; ++mx) {
      if (!(modules[std::size_t{my} * modules_across + mx] & 1)) continue;
      for (std::uint32_t y = (my + 4) * scale; y < (my + 5) * scale; ++y) {
        std::fill_n(image.pixels.data() + std::size_t{y} * side + std::size_t{mx + 4} * scale, scale, std::uint8_t{0});
      }
    }
  }
  return image;
}

std::expected<std::string, std::string> render_qr_png(std::string_view text, std::uint32_t size) {
  // Far beyond the largest symbol (2 331 bytes at level M): refused before the encoder sees it.
  if (text.size() > 8192) return fail("Failed to generate QR code: ", qr_error_text(ERANGE));
  // Cleared so that a failure that sets no code reads "encoding failed" and does not report an
  // older error.
  errno = 0;
  // The length is passed, so zero bytes in the text are encoded too; version 0 lets the library
  // choose the symbol size.
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   0, QR_ECLEVEL_M);
  if (!code) return fail("Failed to generate QR code: ", qr_error_text(errno));
  const std::unique_ptr<QRcode, void (*)(QRcode*)> owned(code, QRcode_free);
  auto png = encode_png(draw_qr_symbol(code->data, static_cast<std::uint32_t>(code->width), size));
  if (!png) return fail("Failed to encode QR code as PNG: ", png.error());
  return png;
}

std::expected<std::string, std::string> render_barcode_png(std::string_view data, BarcodeType type,
                                                           std::uint32_t height) {
  switch (type) {
    case BarcodeType::EAN13:
      return linear_png("EAN13", encode_ean13(data), height, false);
    case BarcodeType::UPCA:
      return upca_png(data, height);
    case BarcodeType::ITF14:
    case BarcodeType::Code128:
      return render_code128_png(data, height);
    case BarcodeType::Codabar:
      return codabar_png(data, height);
    case BarcodeType::Code93:
      return linear_png("Code93", encode_code93(data), height, true);
    case BarcodeType::QRCode:
    case BarcodeType::DataMatrix:
      break;
  }
  // Here `height` is the requested side of the square symbol, not a bar height.
  return render_qr_png(data, height);
}

}  // namespace dorvant::barcode
