/*
 * Turns a text into a QR code bitmap, packs a bitmap into PNG bytes in memory and stores those
 * bytes in a new file. save_qr_png runs these in that order and stops at the first error, so
 * nothing is created on disk before the PNG is complete. libpng leaves by a jump on an error, so
 * encode_png owns the buffers and write_png only borrows them. PngWrite is the state they share:
 * the callbacks put the output and the error text into it.
 */
#include "infrastructure/printing/qr_image.hpp"

#include <fcntl.h>
#include <png.h>
#include <qrencode.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "shared/types/ids.hpp"

namespace dorvant::printing {

namespace {

using types::AppError;

// Reads the errno libqrencode leaves on failure. What is neither ERANGE nor ENOMEM counts as bad
// input, also the 0 that qr_code_image set beforehand.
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

struct PngWrite {
  std::string* out = nullptr;
  std::string error;
};

void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
  w->out->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_nothing(png_structp) {}

// libpng requires that its error handler does not return. The message is copied first, into an
// object that lives in encode_png and so outlasts the frames the jump leaves.
[[noreturn]] void png_fail(png_structp png, png_const_charp message) {
  auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
  w->error = message ? message : "PNG error";
  std::longjmp(png_jmpbuf(png), 1);
}

void png_warn_nothing(png_structp, png_const_charp) {}

// Runs libpng under its setjmp contract: no object with a destructor lives in this frame.
bool write_png(const PixelImage& image, png_bytep* rows, PngWrite& w) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, png_fail, png_warn_nothing);
  if (!png) {
    w.error = "cannot create PNG writer";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A later libpng error comes back here with a nonzero value and error already filled, so the
  // fallback text serves a null info struct.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (w.error.empty()) w.error = "cannot create PNG info";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Indexed by channels - 1: 3 channels give kColour[2], RGB. encode_png has checked the range 1
  // to 4 before.
  static constexpr int kColour[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(png, &w, png_write_bytes, png_flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, kColour[image.channels - 1], PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

types::Result<PixelImage> qr_code_image(std::string_view text) {
  errno = 0;
  QRcode* code = nullptr;
  if (text.empty()) {
    // The string encoder refuses empty data; an input without segments is the empty code.
    if (QRinput* input = QRinput_new2(0, QR_ECLEVEL_M)) {
      code = QRcode_encodeInput(input);
      QRinput_free(input);
    }
  } else if (text.find('\0') == std::string_view::npos) {
    // A string_view need not end in a NUL, so a terminated copy is passed. Version 0 lets the
    // library take the smallest code that fits.
    code = QRcode_encodeString(std::string(text).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  } else {
    // A NUL byte would end the string encoder's text: such texts go in as 8-bit data.
    code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                             QR_ECLEVEL_M);
  }
  if (!code) return std::unexpected(AppError::General("Failed to generate QR code: " + encoder_error_text(errno)));
  const std::unique_ptr<QRcode, void (*)(QRcode*)> owned(code, QRcode_free);

  const auto modules = static_cast<std::uint32_t>(code->width);
  // Four blank modules on each side form the quiet zone, and the scale is the largest whole one
  // that keeps the side within 400 pixels. For 21 modules: across 29, scale 400 / 29 = 13, side
  // 377.
  const std::uint32_t across = modules + 8;
  const std::uint32_t scale = std::max<std::uint32_t>(1, 400 / across);
  const std::uint32_t side = across * scale;
  PixelImage image{side, side, 1, std::vector<std::uint8_t>(std::size_t{side} * side, 255)};
  for (std::uint32_t my = 0; my < modules; ++my) {
    for (std::uint32_t mx = 0; mx < modules; ++mx) {
      // Bit 0 of a module byte is its colour, 1 for black; the other bits tell the module's role
      // and are masked off.
      if (!(code->data[my * modules + mx] & 1)) continue;
      for (std::uint32_t y = (my + 4) * scale; y < (my + 5) * scale; ++y) {
        std::fill_n(image.pixels.begin() + std::size_t{y} * side + (mx + 4) * scale, scale, std::uint8_t{0});
      }
    }
  }
  return image;
}

types::Result<std::string> encode_png(const PixelImage& image) {
  // The row pointers below are computed from these numbers, so a smaller buffer would make libpng
  // read past its end.
  if (image.channels < 1 || image.channels > 4 || image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * image.channels) {
    return std::unexpected(AppError::General("invalid image buffer"));
  }
  std::vector<png_bytep> rows(image.height);
  const std::size_t stride = std::size_t{image.width} * image.channels;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.pixels.data() + y * stride);
  }
  std::string out;
  PngWrite w;
  w.out = &out;
  if (!write_png(image, rows.data(), w)) return std::unexpected(AppError::General(w.error));
  return out;
}

types::Result<std::filesystem::path> save_qr_png(std::string_view text, const std::filesystem::path& folder) {
  auto image = qr_code_image(text);
  if (!image) return std::unexpected(image.error());
  auto png = encode_png(*image);
  if (!png) return std::unexpected(AppError::General("Failed to save QR code: " + png.error().text()));

  const auto path = folder / ("qr_" + types::uuid_v4() + ".png");
  // O_EXCL makes the open fail if the name is taken, so no existing file is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(AppError::General("Failed to save QR code: " + std::string(std::strerror(errno))));
  std::size_t done = 0;
  while (done < png->size()) {
    const auto n = ::write(fd, png->data() + done, png->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before close and unlink, which may change errno.
      const std::string reason = n < 0 ? std::strerror(errno) : "short write";
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(AppError::General("Failed to save QR code: " + reason));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so the path is returned only after this
  // succeeds.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(path.c_str());
    return std::unexpected(AppError::General("Failed to save QR code: " + reason));
  }
  return path;
}

}  // namespace dorvant::printing
