#include "shared/print_templates/print_templates.hpp"

#include <initializer_list>
#include <string_view>

namespace dorvant::print_templates {

namespace {

std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (const auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace

const std::string& default_label_template() {
  static const std::string text = crlf_lines({"{{product_name}}", ""});
  return text;
}

const std::string& default_receipt_template_58mm() {
  static const std::string rule = "----------------------------";
  static const std::string text = crlf_lines({
      "",
      "   {{company_name}}",
      "============================",
      "",
      "{{company_address}}",
      "Тел: {{company_phone}}",
      "ИНН: {{company_tax_code}}",
      rule,
      "",
      "        КАССОВЫЙ ЧЕК",
      rule,
      "",
      "Чек №: {{order_id}}",
      "Дата: {{date}}",
      "Время: {{time}}",
      "",
      "Кассир: {{cashier_name}}",
      "Клиент: {{customer_name}}",
      "",
      rule,
      "",
      "       ТОВАРЫ",
      rule,
      "",
      "{{items}}",
      rule,
      "{{ev_charging_details}}",
      "",
      "Сумма:           {{subtotal}}",
      "Скидка:          {{discount}}",
      "Налог:           {{tax}}",
      rule,
      "",
      "ИТОГО:           {{total}}",
      rule,
      "",
      "",
      "Оплата:",
      "{{payment_details}}",
      "",
      rule,
      "",
      "    СПАСИБО ЗА ПОКУПКУ!",
      "{{footer_message}}",
      rule,
      "",
  });
  return text;
}

const std::string& default_receipt_template_80mm() {
  static const std::string rule = "---------------------------------------";
  static const std::string text = crlf_lines({
      "",
      "           {{company_name}}",
      "=======================================",
      "",
      "{{company_address}}",
      "Тел: {{company_phone}}",
      "ИНН: {{company_tax_code}}",
      rule,
      "",
      "Чек №: {{order_id}}",
      "{{date}} {{time}}",
      "Кассир: {{cashier_name}}",
      "Клиент: {{customer_name}}",
      rule,
      "",
      "{{items}}",
      rule,
      "{{ev_charging_details}}",
      "",
      "Сумма:                      {{subtotal}}",
      "Скидка:                     {{discount}}",
      "Налог:                      {{tax}}",
      rule,
      "",
      "ИТОГО:                         {{total}}",
      rule,
      "",
      "Оплата:",
      "{{payment_details}}",
      rule,
      "",
      "       СПАСИБО ЗА ВАШУ ПОКУПКУ!",
      "{{footer_message}}",
      "",
  });
  return text;
}

}  // namespace dorvant::print_templates
