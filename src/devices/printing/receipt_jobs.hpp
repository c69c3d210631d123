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

#include "devices/printing/escpos_raster.hpp"
#include "devices/printing/print_spool.hpp"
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

// The configured QR address with every "{{order_id}}" replaced by the full order id; empty when
// no address is configured.
std::string receipt_qr_address(const records::DeviceConfigEntity& config, std::string_view order_id);

// One job for a receipt printer of this computer, with the text as UTF-8 (no code page):
//   1B 40, 1B 61 01, [logo raster, 0A], 1B 61 00, text, 0A, [1B 61 01, QR raster, 0A], 0A 0A 0A, 1D 56 00
// The logo and QR rasters are the paper's full width (384 or 576 dots); the text is the
// configured template of the paper filled with the system item lines. Fails with General
// "Receipt template not found" when the paper has no template of its own.
types::Result<std::string> system_printer_receipt(const records::OrderEntity& order,
                                                  const records::DeviceConfigEntity& config,
                                                  const records::UserEntity* cashier, std::string_view order_id,
                                                  std::string_view printer_width);

// The fixed 32-column receipt of a serial printer in code page 866 (ESC t 17): the logo raster,
// the bold company name, address, "Tel: " phone, then "Order: #{id}", "Date: {local time}",
// "Client: {name}", every item as "{n}. {name}" and "   {count} x {price} = {cost}", the bold
// "TOTAL: {summ}", the footer and the QR address as text, three feeds and the full cut.
std::string serial_printer_receipt(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                   std::string_view order_id, std::string_view printer_width);

// The plain text of a receipt given as HTML: "<script", "</script>", "<style" and "</style>"
// removed; "</div>", "</p>" and the "<br>" forms become line feeds; every tag is dropped (text
// before the first one kept); then "&nbsp;", "&amp;", "&lt;" and "&gt;" are decoded, so an
// escaped tag stays text. Lines are trimmed, empty ones left out, joined by line feeds.
std::string html_to_text(std::string_view html);

}  // namespace dorvant::printing
