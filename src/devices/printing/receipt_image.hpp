#pragma once
// A whole receipt drawn as one picture the paper's width in dots, for printers that take the
// receipt as raster (every letter prints, whatever code page the printer is set to).
//
//   auto picture = render_receipt_image(text, config.logo_path, qr_address, 384);
//   auto raster = image_to_escpos_raster(*picture, 384);
//
// Blocks from the top, 10 px apart and 10 px from the edges, each centred: the logo scaled to
// the full width, the text, the QR code scaled to min(W, 320) px (both aspect kept, nearest
// neighbour). Text: DejaVu Sans Mono, 20 px from ascent to descent (22 px above 384 dots), black
// on white, left edge 10, first line top 10; every line's ink height plus a gap of 8 px (10 px)
// below it, so a blank line adds the gap alone. Lines wider than W - 20 wrap at white space,
// keeping their indent; a word wider than the whole line is broken by characters when it starts
// a line. A logo or QR code that cannot be made is left out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/printing/escpos_raster.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::records {
struct OrderEntity;
struct UserEntity;
struct DeviceConfigEntity;
}  // namespace dorvant::records

namespace dorvant::printing {

// The text lines as drawn at `width` dots: CR LF as LF, tabs as four blanks, then wrapped.
std::vector<std::string> receipt_image_lines(std::string_view text, std::uint32_t width);

// The receipt picture, 8-bit grey, `width` dots wide. Fails with General "Failed to draw
// receipt: {}" when the drawing library refuses it.
types::Result<PixelImage> render_receipt_image(std::string_view text, const std::optional<std::string>& logo_path,
                                               const std::optional<std::string>& qr_text, std::uint32_t width);

// The job of a receipt as one picture: 1B 40, 1B 61 01, the raster of render_receipt_image at 384
// dots ("58mm") or 576, 0A 0A, 1D 56 00. The text is the filled template with the named item form;
// the QR code carries the full order id. Fails with the drawing's or the raster's error.
types::Result<std::string> receipt_picture_job(const records::OrderEntity& order,
                                               const records::DeviceConfigEntity& config,
                                               const records::UserEntity* cashier, std::string_view order_id,
                                               std::string_view printer_width);

}  // namespace dorvant::printing
