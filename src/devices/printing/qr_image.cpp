#include "devices/printing/qr_image.hpp"

#include <fcntl.h>
#include <qrencode.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "shared/barcode/barcode_png.hpp"
#include "shared/types/ids.hpp"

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
    code = QRcode_encodeString(std::string(text).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  } else {
    // A NUL byte would end the string encoder's text: such texts go in as 8-bit data.
    code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                             QR_ECLEVEL_M);
  }
  if (!code) return std::unexpected(AppError::General("Failed to generate QR code: " + encoder_error_text(errno)));
  const std::unique_ptr<QRcode, void (*)(QRcode*)> owned(code, QRcode_free);

  return barcode::draw_qr_symbol(code->data, static_cast<std::uint32_t>(code->width), 400);
}

types::Result<std::filesystem::path> save_qr_png(std::string_view text, const std::filesystem::path& folder) {
  auto image = qr_code_image(text);
  if (!image) return std::unexpected(image.error());
  auto png = barcode::encode_png(*image);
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
