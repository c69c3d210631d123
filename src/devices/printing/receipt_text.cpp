/*
 * Turns an order into receipt text by filling the placeholders of a template, either the
 * configured one for the paper or the built-in one. The item lines come in three layouts, chosen
 * by the caller, and are put together before the template is filled; an order with a charging
 * session also gets a block describing it. Values are then replaced step by step in a fixed order,
 * and a value that is absent becomes an empty string or "-". Text taken from the order and the
 * configuration passes through printable_text on its way in, while amounts are printed from their
 * decimal values.
 */
#include "devices/printing/receipt_text.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "records/order_records.hpp"
#include "records/user_records.hpp"
#include "records/device_config_entity.hpp"
#include "devices/printing/print_helpers.hpp"
#include "shared/print_templates/print_templates.hpp"
#include "shared/types/decimal.hpp"
#include "shared/types/record_enum.hpp"
#include "shared/types/time_local.hpp"

namespace dorvant::printing {

namespace {

using records::OrderItemEntity;
using types::Decimal;

// Width settings of the paper that are not printer dots.
struct PaperText {
  std::size_t title_width;  // logo frame and centred company name
  std::string_view rule;    // rule line of the EV block
};

PaperText paper_text(Paper paper) {
  if (paper == Paper::mm58) return {32, "----------------------------"};
  return {48, "---------------------------------------"};
}

// Halves go to the even digit: 0.125 becomes 0.12 and 0.135 becomes 0.14.
std::string two_places(const Decimal& d) { return d.round(2, types::RoundingMode::HalfEven).to_string(); }

// Every value from data goes through printable_text: the template's own line feeds and
// commands are the only control bytes of a receipt.
std::string text_or_empty(const std::optional<std::string>& s) { return s ? printable_text(*s) : std::string(); }

std::string item_name(const OrderItemEntity& item) { return item.product ? printable_text(item.product->name) : "-"; }

// The unit's short name, or `fallback` when the item has no product or the product no unit.
std::string item_unit(const OrderItemEntity& item, std::string_view fallback) {
  if (item.product && item.product->unit) return printable_text(item.product->unit->short_name);
  return std::string(fallback);
}

// The separator goes between entries only, so an empty range gives an empty string, which callers
// use to leave a part out.
template <class Range, class Fn>
std::string join(const Range& range, std::string_view sep, Fn&& fn) {
  std::string out;
  bool first = true;
  for (const auto& x : range) {
    if (!first) out += sep;
    first = false;
    out += fn(x);
  }
  return out;
}

std::string logo_title(const records::DeviceConfigEntity& config, std::size_t width) {
  const auto company = text_or_empty(config.company_name);
  if (config.logo_path && !config.logo_path->empty()) {
    std::error_code ec;
    // Only the file's existence is tested; it is not opened or decoded. The error_code form does
    // not throw on a file system error, and the centred company name is used then.
    if (std::filesystem::exists(std::filesystem::path(*config.logo_path), ec)) {
      const std::string frame(width, '=');
      return frame + "\n     [LOGO: Text printing cannot display image_paths]\n     Company: " + company + "\n" + frame;
    }
  }
  return center_text(company, width);
}

std::string local_stamp(const types::UtcTime& t) { return types::format_local(t, "%d.%m.%Y %H:%M"); }

}  // namespace

const std::string& builtin_receipt_template(Paper paper) {
  return paper == Paper::mm58 ? print_templates::default_receipt_template_58mm()
                              : print_templates::default_receipt_template_80mm();
}

std::string center_text(std::string_view text, std::size_t width) {
  // No text means no frame either, so without a company name the logo placeholder simply
  // disappears.
  if (text.empty()) return {};
  std::string frame;
  // The frame character takes several bytes in UTF-8, so it can't be repeated with the string
  // constructor that takes a single char.
  for (std::size_t i = 0; i < width; ++i) frame += "═";
  // "ACME" at width 32 gets (32 - 4) / 2 = 14 blanks. A text as long as the width or longer gets
  // none, which also keeps the unsigned subtraction from wrapping around.
  const std::size_t pad = text.size() < width ? (width - text.size()) / 2 : 0;
  std::string out = frame;
  out += '\n';
  out.append(pad, ' ');
  out += text;
  out += '\n';
  out += frame;
  return out;
}

// Ignores the case of ASCII letters, so "CashlessCard" finds the key "cashlesscard". New keys in
// the table must be lower case, or they would never match; an unknown type gives "-".
std::string payment_type_caption(std::string_view payment_type) {
  std::string lower(payment_type);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Caption {
    std::string_view key, caption;
  };
  static constexpr Caption kCaptions[] = {
      {"cash", "Наличные"},
      {"cashlesscard", "Безналичная карта"},
      {"cashlesscontract", "По договору"},
      {"cashlessticket", "Талон"},
      {"cashlessidcard", "ID карта"},
      {"cashlessbonus", "Бонусы"},
      {"cashlessfuel", "Топливная карта"},
      {"cashlessyandex", "Yandex"},
  };
  for (const auto& c : kCaptions) {
    if (c.key == lower) return std::string(c.caption);
  }
  return "-";
}

std::string format_payment_line(const records::PaymentEntity& payment) {
  // The lookup goes by the enum's name, so renaming a payment type without changing the caption
  // table would turn its caption into "-".
  return payment_type_caption(types::enum_name(payment.payment_type)) + ": " + payment.summ.to_string();
}

std::string format_receipt_item(const OrderItemEntity& item, std::size_t position) {
  std::string out = fmt::format("{}. {}", position, item_name(item));
  if (item.product && !item.product->bar_code.empty()) out += "\n   Ш.К: " + printable_text(item.product->bar_code);
  out += fmt::format("\n   {} {} x {} = {}", item.count.to_string(), item_unit(item, "шт"), item.price.to_string(),
                     item.cost.to_string());
  // Discount and tax lines appear only for amounts above zero.
  if (item.discount.signum() > 0) out += "\n   Скидка: -" + item.discount.to_string();
  if (item.tax.signum() > 0) out += "\n   Налог: +" + item.tax.to_string();
  return out;
}

std::string format_named_receipt_item(const OrderItemEntity& item, std::size_t position) {
  // The pointers refer to entries inside item and are used only during this call.
  std::vector<const records::OrderItemTaxEntity*> taxes;
  for (const auto& t : item.taxes) {
    if (t.value.signum() > 0) taxes.push_back(&t);
  }
  // Each entry starts with its own blank, so " |" is enough as a separator: A at 12.25 percent
  // with 3.15 and B without a rate with 1.15 give " A 12.25%: 3.15 | B: 1.15".
  const auto tax_entries = join(taxes, " |", [](const records::OrderItemTaxEntity* t) {
    const auto rate = t->rate ? " " + two_places(*t->rate) + "%" : std::string();
    return " " + printable_text(t->name) + rate + ": " + two_places(t->value);
  });
  const auto taxes_part = tax_entries.empty() ? std::string() : " налоги: \n" + tax_entries;

  std::string discounts_part;
  // Named discounts win over the item's total discount. If the list has entries but none is above
  // zero, nothing is shown, and the total is not used in their place.
  if (!item.discounts.empty()) {
    std::vector<const records::OrderItemDiscountEntity*> shown;
    for (const auto& d : item.discounts) {
      if (d.value.signum() > 0) shown.push_back(&d);
    }
    const auto joined = join(shown, "; ", [](const records::OrderItemDiscountEntity* d) {
      return printable_text(d->name) + ": -" + two_places(d->value);
    });
    if (!joined.empty()) discounts_part = " (скидки: " + joined + ")";
  } else if (const auto rounded = item.discount.round(2, types::RoundingMode::HalfEven); rounded.signum() > 0) {
    discounts_part = " (скидка -" + rounded.to_string() + ")";
  }

  const auto count = two_places(item.count);
  // The position is padded to two characters, so the names of items 1 to 99 line up. The tax and
  // discount lines are always part of the layout: when a part is empty, its line stays blank.
  return fmt::format("{:2}. {}\n   Кол-во: {} {}\n   Цена: {} x {} = {}\n{}\n{}", position, item_name(item), count,
                     item_unit(item, "шт"), two_places(item.price), count, two_places(item.cost), taxes_part,
                     discounts_part);
}

// Unlike the other two layouts, this one lists every discount and tax entry, including those of
// zero, and shows their values unrounded. A missing unit is left empty rather than replaced by a
// default.
std::string format_system_receipt_item(const OrderItemEntity& item, std::size_t position) {
  std::string out = fmt::format("{}. {}\n   {} {} x {} = {}", position, item_name(item), item.count.to_string(),
                                item_unit(item, ""), two_places(item.price), two_places(item.cost));
  if (!item.discounts.empty()) {
    out += '\n';
    out += join(item.discounts, "\n", [](const records::OrderItemDiscountEntity& d) {
      return "  - " + printable_text(d.name) + ": -" + d.value.to_string();
    });
  }
  if (!item.taxes.empty()) {
    out += '\n';
    out += join(item.taxes, "\n", [](const records::OrderItemTaxEntity& t) {
      return "  + " + printable_text(t.name) + ": +" + t.value.to_string();
    });
  }
  return out;
}

// Describes one charging session: the first item whose fueling order has an energy amount or a
// transaction id. Other fueling orders are passed over, and an order without a session gives an
// empty string, so the placeholder vanishes.
std::string ev_charging_receipt_block(const records::OrderEntity& order, std::string_view rule) {
  const records::FuelingOrderEntity* ev = nullptr;
  for (const auto& item : order.items) {
    const auto& f = item.fueling_order;
    if (f && (f->energy_kwh || f->csms_transaction_id)) {
      ev = &*f;
      break;
    }
  }
  if (!ev) return {};

  std::vector<std::string> lines;
  // The empty entries here and at the end become line feeds when joined, which set the block apart
  // from the text around it.
  lines.emplace_back();
  lines.emplace_back("  ⚡ ЗАРЯДКА ЭЛЕКТРОМОБИЛЯ");
  lines.emplace_back(rule);
  lines.push_back("Начало:   " + local_stamp(ev->d_created));
  if (ev->d_move) {
    lines.push_back("Конец:    " + local_stamp(*ev->d_move));
    // Whole seconds, and the remainder below a minute is dropped: 5400 s give 1 hour 30 minutes,
    // 2700 s give 45 minutes without an hour part.
    const auto d = std::chrono::duration_cast<std::chrono::seconds>(*ev->d_move - ev->d_created).count();
    const auto h = d / 3600;
    const auto m = d / 60 % 60;
    lines.push_back(d >= 3600 ? fmt::format("Время:    {} ч {} мин", h, m) : fmt::format("Время:    {} мин", m));
  }
  lines.emplace_back();
  // With both charge levels the line shows the change, with only one it shows that value, and with
  // none it is left out.
  if (ev->soc_start && ev->soc_percent) {
    lines.push_back(fmt::format("Батарея:  {}% → {}%", *ev->soc_start, *ev->soc_percent));
  } else if (ev->soc_start) {
    lines.push_back(fmt::format("Батарея (нач.): {}%", *ev->soc_start));
  } else if (ev->soc_percent) {
    lines.push_back(fmt::format("Батарея:  {}%", *ev->soc_percent));
  }
  if (ev->preset_soc) lines.push_back(fmt::format("Цель SOC: {}%", *ev->preset_soc));
  if (ev->energy_kwh) lines.push_back(fmt::format("Энергия:  {:.2f} кВт·ч", *ev->energy_kwh));
  // Power is shown only while the session has no end time, and only when it is above zero.
  if (!ev->d_move && ev->power_kw && *ev->power_kw > 0)
    lines.push_back(fmt::format("Мощность: {:.1f} кВт", *ev->power_kw));
  if (ev->csms_transaction_id) lines.push_back(fmt::format("Транзакция: #{}", *ev->csms_transaction_id));
  lines.emplace_back(rule);
  lines.emplace_back();
  // The return type is spelled out so that the lambda returns a reference; a plain lambda would
  // copy every line.
  return join(lines, "\n", [](const std::string& s) -> const std::string& { return s; });
}

std::string render_receipt_text(const records::OrderEntity& order, const records::DeviceConfigEntity& config,
                                const records::UserEntity* cashier, std::string_view order_id,
                                std::string_view printer_width, ReceiptItemForm form) {
  const Paper paper = paper_of_width_text(printer_width);
  const PaperText settings = paper_text(paper);

  // A configured template counts only if it contains "{{"; a blank one or one without placeholders
  // gives way to the built-in template of the same paper.
  const auto& configured = paper == Paper::mm58 ? config.receipt_template_58mm : config.receipt_template_80mm;
  std::string text =
      configured && configured->find("{{") != std::string::npos ? *configured : builtin_receipt_template(paper);

  std::string items;
  for (std::size_t i = 0; i < order.items.size(); ++i) {
    if (form == ReceiptItemForm::Named) {
      // Named items take several lines each, so a blank line separates them; the other two layouts
      // follow each other directly.
      if (i > 0) items += "\n\n";
      items += format_named_receipt_item(order.items[i], i + 1);
    } else if (form == ReceiptItemForm::System) {
      if (i > 0) items += '\n';
      items += format_system_receipt_item(order.items[i], i + 1);
    } else {
      if (i > 0) items += '\n';
      items += format_receipt_item(order.items[i], i + 1);
    }
  }
  // Subtotal and discount are summed from the items, while tax and total are taken from the order
  // as stored. The printed numbers therefore agree only as far as the order's own fields do.
  Decimal subtotal;
  Decimal discount;
  for (const auto& item : order.items) {
    subtotal = subtotal + item.cost;
    discount = discount + item.discount;
  }

  // Each step replaces every occurrence in the text left by the step before: a placeholder that
  // an earlier step puts in is filled by a later step, never by an earlier one.
  replace_all(text, "{{logo}}", logo_title(config, settings.title_width));
  replace_all(text, "{{company_name}}", text_or_empty(config.company_name));
  replace_all(text, "{{company_address}}", text_or_empty(config.company_address));
  replace_all(text, "{{company_phone}}", text_or_empty(config.company_phone));
  replace_all(text, "{{company_email}}", text_or_empty(config.company_email));
  replace_all(text, "{{company_website}}", text_or_empty(config.company_website));
  replace_all(text, "{{company_tax_code}}", text_or_empty(config.company_tax_code));
  replace_all(text, "{{station_name}}", text_or_empty(config.station_name));
  replace_all(text, "{{shop_name}}", text_or_empty(config.shop_name));
  // The text shows the short order number; the QR address is built elsewhere from the full id.
  replace_all(text, "{{order_id}}", printable_text(short_order_number(order_id)));
  replace_all(text, "{{date}}", types::format_local(order.d_created, "%Y-%m-%d"));
  replace_all(text, "{{time}}", types::format_local(order.d_created, "%H:%M:%S"));
  replace_all(text, "{{cashier_name}}", cashier ? printable_text(cashier->full_name) : std::string());
  // A missing customer prints as "-", but a missing cashier leaves the place empty.
  replace_all(text, "{{customer_name}}", order.client ? printable_text(order.client->name) : std::string("-"));
  replace_all(text, "{{items}}", items);
  replace_all(text, "{{ev_charging_details}}", ev_charging_receipt_block(order, settings.rule));
  replace_all(text, "{{subtotal}}", subtotal.to_string());
  replace_all(text, "{{discount}}", discount.to_string());
  replace_all(text, "{{tax}}", order.tax.to_string());
  replace_all(text, "{{total}}", order.summ.to_string());
  // Always cleared: payments are printed through "{{payment_details}}", one line for each payment.
  replace_all(text, "{{payment_method}}", "");
  replace_all(text, "{{payment_details}}",
              join(order.payments, "\n", [](const records::PaymentEntity& p) { return format_payment_line(p); }));
  replace_all(text, "{{footer_message}}", text_or_empty(config.receipt_footer));
  // The code itself is printed as a picture outside this text, so its placeholder only has to go.
  // The closing braces are part of the match, which leaves "{{qr_code_url}}" for the next step.
  replace_all(text, "{{qr_code}}", "");
  replace_all(text, "{{qr_code_url}}", text_or_empty(config.qr_code_url));
  return text;
}

}  // namespace dorvant::printing
