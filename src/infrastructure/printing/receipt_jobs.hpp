#pragma once
// The ESC/POS jobs of one receipt for a thermal printer, in the order they are sent:
//
//   "Logo Image"     the logo raster (384 dots on 58 mm paper, 576 on 80 mm), when the
//                    configured logo is a picture that converts; optional
//   "Receipt Text"   escpos_text_job of the filled template; required
//   "QR Code Image"  the raster of the configured QR address with every "{{order_id}}" replaced by
//                    the full order id (200 or 300 dots), when one is configured; optional
//   "Paper Cut"      1D 56 00; optional
//
//   auto jobs = receipt_jobs(order, config, cashier, order_id, "58mm");
//   send_print_jobs(backend, "", jobs, spool_dir);
//
// A logo or QR code that cannot be made is left out; the receipt still prints.

#include <filesystem>
#include <string_view>
#include <vector>

#include "infrastructure/printing/escpos_raster.hpp"
#include "infrastructure/printing/print_spool.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::records {
struct OrderEntity;
struct UserEntity;
struct DeviceConfigEntity;
}  // namespace dorvant::records

namespace dorvant::printing {

// A PNG file decoded to 8-bit RGBA. The format is chosen by the extension: anything but ".png"
// (any letter case) fails with "Failed to decode image: unsupported image format".
// Failures: "Failed to open image: {}", "Failed to decode image: {}".
types::Result<PixelImage> load_image_file(const std::filesystem::path& path);

std::vector<PrintJob> receipt_jobs(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                   const records::UserEntity* cashier, std::string_view order_id,
                                   std::string_view printer_width);

}  // namespace dorvant::printing
