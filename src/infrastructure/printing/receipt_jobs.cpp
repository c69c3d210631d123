/*
 * Builds the list of print jobs for one receipt and decodes the PNG logo it may carry.
 * receipt_jobs asks logo_raster and qr_raster for printer bytes; both answer a failed step with an
 * empty string, and an empty string means the job is not added. The text and the cut are added on
 * every call, so the list holds two to four jobs, in printing order.
 */
#include "infrastructure/printing/receipt_jobs.hpp"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "domain/records/device_config_entity.hpp"
#include "domain/records/order_records.hpp"
#include "domain/records/print_records.hpp"
#include "infrastructure/printing/print_helpers.hpp"
#include "infrastructure/printing/qr_image.hpp"
#include "infrastructure/printing/receipt_text.hpp"

namespace dorvant::printing {

namespace {

using types::AppError;

std::string logo_raster(const records::DeviceConfigEntity& config, std::uint32_t width) {
  if (!config.logo_path || config.logo_path->empty()) return {};
  auto image = load_image_file(*config.logo_path);
  if (!image) return {};
  auto raster = image_to_escpos_raster(*image, width);
  return raster ? *raster : std::string();
}

std::string qr_raster(const records::DeviceConfigEntity& config, std::string_view order_id, std::uint32_t width) {
  if (!config.qr_code_url || config.qr_code_url->empty()) return {};
  std::string address = *config.qr_code_url;
  // Only the local copy is filled in, so the config keeps its placeholder for the next receipt.
  replace_all(address, "{{order_id}}", order_id);
  auto image = qr_code_image(address);
  if (!image) return {};
  auto raster = image_to_escpos_raster(*image, width);
  return raster ? *raster : std::string();
}

}  // namespace

types::Result<PixelImage> load_image_file(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // tolower is defined only for EOF and values that fit an unsigned char, hence the parameter
  // type.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::unexpected(AppError::General(std::string("Failed to open image: ") + std::strerror(errno)));
  }
  // Tested after the open, so a missing .jpg reports the open error and not the unsupported
  // format.
  if (ext != ".png") {
    std::fclose(file);
    return std::unexpected(AppError::General("Failed to decode image: unsupported image format"));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_stdio(&png, file) == 0) {
    std::fclose(file);
    return std::unexpected(AppError::General(std::string("Failed to decode image: ") + png.message));
  }
  // The format has to be set first, since PNG_IMAGE_SIZE counts with it: 100 by 50 pixels at 4
  // bytes each give 20000 bytes.
  png.format = PNG_FORMAT_RGBA;
  PixelImage image{.width = png.width, .height = png.height, .channels = 4, .pixels = {}};
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // Stride 0 means rows without gaps, the layout the buffer was sized for.
  const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
  std::fclose(file);
  if (!ok) {
    const std::string reason = png.message;
    png_image_free(&png);
    return std::unexpected(AppError::General("Failed to decode image: " + reason));
  }
  return image;
}

std::vector<PrintJob> receipt_jobs(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                   const records::UserEntity* cashier, std::string_view order_id,
                                   std::string_view printer_width) {
  const bool narrow = records::is_58mm_paper(printer_width);
  std::vector<PrintJob> jobs;
  if (auto logo = logo_raster(config, narrow ? 384 : 576); !logo.empty()) {
    jobs.push_back({"Logo Image", std::move(logo), false});
  }
  const auto text = render_receipt_text(order, config, cashier, order_id, printer_width, ReceiptItemForm::Escpos);
  // The only job marked true, matching the one the header lists as required.
  jobs.push_back({"Receipt Text", escpos_text_job(text), true});
  if (auto qr = qr_raster(config, order_id, narrow ? 200 : 300); !qr.empty()) {
    jobs.push_back({"QR Code Image", std::move(qr), false});
  }
  jobs.push_back({"Paper Cut", escpos_full_cut(), false});
  return jobs;
}

}  // namespace dorvant::printing
