#pragma once
// Receipt text of an order: a template with double-brace placeholders filled with the company
// data of the device configuration, the order's data and the blocks built here.
//
//   auto text = render_receipt_text(order, config, &user, order_id, "80mm", ReceiptItemForm::Escpos);
//
// The template is the configured one of the paper width when it holds "{{", else the built-in
// one. Placeholders are filled one after the other in a fixed order; text put in by one step is
// seen by the later steps only. Dates and times print in the station's local time. Nothing here
// reads the database or a printer, and nothing fails.

#include <cstddef>
#include <string>
#include <string_view>

#include "devices/printing/print_helpers.hpp"

namespace dorvant::records {
struct OrderEntity;
struct OrderItemEntity;
struct PaymentEntity;
struct UserEntity;
struct DeviceConfigEntity;
}  // namespace dorvant::records

namespace dorvant::printing {

// How a printing path writes its item lines: Escpos joins format_receipt_item texts with one
// line feed, Named joins format_named_receipt_item texts with two (an empty line between items),
// System joins format_system_receipt_item texts with one.
enum class ReceiptItemForm { Escpos, Named, System };

// The built-in template of the paper (CR LF line ends).
const std::string& builtin_receipt_template(Paper paper);

// `cashier` is the logged-in user, or null when nobody is logged in. `order_id` is the id the
// command was given; the receipt prints its short number.
std::string render_receipt_text(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                const records::UserEntity* cashier, std::string_view order_id,
                                std::string_view printer_width, ReceiptItemForm form);

// One item's lines without a final line feed; `position` counts from 1.
//   "1. Name" / "   Ш.К: bar code" / "   count unit x price = cost" / "   Скидка: -d" / "   Налог: +t"
std::string format_receipt_item(const records::OrderItemEntity& item, std::size_t position);
// Five lines; quantities and money to two places; the last two lines hold taxes and discounts
// and may be empty.
std::string format_named_receipt_item(const records::OrderItemEntity& item, std::size_t position);
// Name line, quantity line, then every discount and every tax entry on its own line.
std::string format_system_receipt_item(const records::OrderItemEntity& item, std::size_t position);

// "Наличные: 150.00": the payment type's caption and the sum.
std::string format_payment_line(const records::PaymentEntity& payment);
// Russian caption of a payment-type name, compared without regard to case; "-" when unknown.
std::string payment_type_caption(std::string_view payment_type);

// The EV charging block of the first item whose fuelling order has an energy or a charging
// transaction, between two `rule` lines, starting and ending with a line feed; empty without one.
std::string ev_charging_receipt_block(const records::OrderEntity& order, std::string_view rule);

// Three lines: `width` "═", the text indented by (width - its UTF-8 byte length) / 2 blanks
// (none when it is as long or longer), `width` "═". Empty text gives empty text.
std::string center_text(std::string_view text, std::size_t width);

}  // namespace dorvant::printing
