#pragma once
// PDF receipts: the paper's configured template filled by rules of its own, then one page as
// wide as the paper (58 or 80 mm) and 300 mm high, drawn with cairo: the logo centred at the
// top, the text lines in DejaVu Sans 8 pt laid out with pango (every Cyrillic letter kept; the
// font is embedded), the QR code of the full order id centred below the text.
//
//   auto lines = DORVANT_TRY(pdf_receipt_lines(order, config, &cashier, order_id, "80mm"));
//   auto pdf = DORVANT_TRY(render_pdf_receipt(lines, config, order_id, "80mm"));   // the file's bytes
//
// Page model (millimetres from the bottom edge): the first baseline at 290 (or 290 - logo height
// - 3 below a logo), every further line 4 lower, x = 3; a text line longer than the paper wraps
// at the right margin (3 mm, between words, inside a word only when it is longer than the
// line), each wrapped part taking a line of its own; a line whose baseline would fall below 20
// ends the text. Pictures keep their aspect ratio at the largest width given (never above 50 mm):
// the logo W / 2 wide with its top at 290, the QR code 0.4 W wide with its top 3 mm below the
// baseline the next line would have had.

#include <string>
#include <string_view>
#include <vector>

#include "shared/types/app_error.hpp"

namespace dorvant::records {
struct OrderEntity;
struct UserEntity;
struct DeviceConfigEntity;
}  // namespace dorvant::records

namespace dorvant::printing {

// The filled template of the paper as the lines that are drawn. Placeholders, in this order:
// company_name, company_address, company_phone, company_tax_code, order_id (short number),
// date and time (local), cashier_name ("Unknown" without one), customer_name ("-"), items
// ("{n}. {name} {count} {unit} x {price} = {cost}"), ev_charging_details, subtotal, discount, tax,
// total, payment_details ("Нет платежей" without payments), footer_message, qr_code_url (empty),
// "{{logo}}" and "{{qr_code}}" with their line feed (empty). A line is kept when it holds "====" or
// "----", or is not blank and does not end with ":". Fails with General "Receipt template not
// found" when the paper has no template of its own.
types::Result<std::vector<std::string>> pdf_receipt_lines(const records::OrderEntity& order,
                                                          const records::DeviceConfigEntity& config,
                                                          const records::UserEntity* cashier, std::string_view order_id,
                                                          std::string_view printer_width);

// The one-page PDF document of the lines. A logo or QR code that cannot be drawn is left out.
// Fails with General "Failed to create PDF: {}" when cairo refuses the document.
types::Result<std::string> render_pdf_receipt(const std::vector<std::string>& lines,
                                              const records::DeviceConfigEntity& config, std::string_view order_id,
                                              std::string_view printer_width);

}  // namespace dorvant::printing
