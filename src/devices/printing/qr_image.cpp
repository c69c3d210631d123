#include "devices/printing/qr_image.hpp"

#include <fcntl.h>
#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "shared/barcode/barcode_png.hpp"
#include "shared/types/ids.hpp"
#include "shared/types/try.hpp"

namespace dorvant::printing {

namespace {

using types::AppError;

std::string encoder_error_text(int err) {
  switch (err) {
    case ERANGE:
      return "data too long";
    case ENOMEM:
      return "out of memory";
    default:
      return "invalid character";
  }
}

using QrSymbol = std::unique_ptr<QRcode, void (*)(QRcode*)>;

types::Result<QrSymbol> encode_qr(std::string_view text) {
  errno = 0;
  QRcode* code = nullptr;
  if (text.empty()) {
    // The string encoder refuses empty data; an input without segments is the empty code.
    if (QRinput* input = QRinput_new2(0, QR_ECLEVEL_M)) {
      code = QRcode_encodeInput(input);
      QRinput_free(input);
    }
  } else if (text.find('\0') == std::string_view::npos) {
    code = QRcode_encodeString(std::string(text).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  } else {
    // A NUL byte would end the string encoder's text: such texts go in as 8-bit data.
    code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                             QR_ECLEVEL_M);
  }
  if (!code) return std::unexpected(AppError::General("Failed to generate QR code: " + encoder_error_text(errno)));
  return QrSymbol(code, QRcode_free);
}

}  // namespace

types::Result<PixelImage> qr_code_image(std::string_view text) {
  const auto code = DORVANT_TRY(encode_qr(text));
  return barcode::draw_qr_symbol(code->data, static_cast<std::uint32_t>(code->width), kQrPictureSize);
}

types::Result<std::string> qr_code_escpos_raster(std::string_view text, std::uint32_t max_width) {
  const auto code = DORVANT_TRY(encode_qr(text));
  const auto across = static_cast<std::uint32_t>(code->width);
  const std::uint8_t* modules = code->data;
  // The picture's geometry: square modules of `scale` pixels with a quiet zone of four.
  const std::uint32_t scale = std::max<std::uint32_t>(1, kQrPictureSize / (across + 8));
  const std::uint32_t side = (across + 8) * scale;
  const auto fit = DORVANT_TRY(fit_to_width(side, side, max_width));

  // The module each printed column and row shows (or none in the quiet zone). Only black and
  // white are drawn, so no grey conversion or dithering would change a dot.
  constexpr std::uint32_t kQuiet = std::numeric_limits<std::uint32_t>::max();
  const auto module_of = [&](const std::vector<std::uint32_t>& map, std::uint32_t dot) {
    const std::uint32_t pixel = map.empty() ? dot : map[dot];
    const std::uint32_t m = pixel / scale;
    return m < 4 || m >= across + 4 ? kQuiet : m - 4;
  };
  std::vector<std::uint32_t> column_module(fit.width);
  for (std::uint32_t x = 0; x < fit.width; ++x) column_module[x] = module_of(fit.cols, x);

  const std::size_t row_bytes = (std::size_t{fit.width} + 7) / 8;
  std::string packed(row_bytes * fit.height, '\0');
  std::uint32_t drawn = kQuiet;  // the module row the previous printed row showed
  for (std::uint32_t y = 0; y < fit.height; ++y) {
    const std::uint32_t my = module_of(fit.rows, y);
    char* row = packed.data() + y * row_bytes;
    if (my == kQuiet) continue;
    if (y > 0 && my == drawn) {
      std::memcpy(row, row - row_bytes, row_bytes);
      continue;
    }
    const std::uint8_t* line = modules + std::size_t{my} * across;
    for (std::uint32_t x = 0; x < fit.width; ++x) {
      const std::uint32_t mx = column_module[x];
      if (mx != kQuiet && (line[mx] & 1)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    drawn = my;
  }
  return escpos_raster_command(packed, row_bytes, fit.height);
}

types::Result<std::filesystem::path> save_qr_png(std::string_view text, const std::filesystem::path& folder) {
  const auto image = DORVANT_TRY(qr_code_image(text));
  auto png = barcode::encode_png(image);
  if (!png) return std::unexpected(AppError::General("Failed to save QR code: " + png.error()));

  const auto path = folder / ("qr_" + types::uuid_v4() + ".png");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(AppError::General("Failed to save QR code: " + std::string(std::strerror(errno))));
  std::size_t done = 0;
  while (done < png->size()) {
    const auto n = ::write(fd, png->data() + done, png->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? std::strerror(errno) : "short write";
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(AppError::General("Failed to save QR code: " + reason));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(path.c_str());
    return std::unexpected(AppError::General("Failed to save QR code: " + reason));
  }
  return path;
}

}  // namespace dorvant::printing
