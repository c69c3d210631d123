#include "usecases/integration/integration_vocabulary.hpp"

#include <clocale>
#include <cwctype>

#include <array>
#include <utility>

#include "records/enums.hpp"
#include "shared/types/utf8.hpp"

namespace dorvant::usecases {

namespace {

// The C.UTF-8 character classes (glibc carries the Unicode case tables there); none when the
// system lacks the locale, which leaves only the ASCII letters to fold.
locale_t unicode_ctype() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

bool is_capital(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  const locale_t loc = unicode_ctype();
  return loc != static_cast<locale_t>(nullptr) && iswupper_l(static_cast<wint_t>(c), loc) != 0;
}

char32_t lower_of(char32_t c) {
  if (c < 0x80) return c + (U'a' - U'A');
  const locale_t loc = unicode_ctype();
  if (loc == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

struct KindRow {
  std::string_view order_type;
  std::string_view code;
  std::int32_t direction;
  bool reads_payments;
};

constexpr std::array<KindRow, 7> kDocumentKinds{{
    {"Income", "goods_receipt", 1, false},
    {"Outcome", "goods_issue", -1, false},
    {"Sale", "sale", -1, true},
    {"SaleDispenser", "fuel_sale", -1, true},
    {"ContractSaleDispenser", "contract_fuel_sale", -1, true},
    {"Returns", "return", 1, true},
    {"WriteOff", "write_off", -1, false},
}};

const KindRow* find_document_kind(std::string_view order_type) {
  for (const auto& row : kDocumentKinds)
    if (row.order_type == order_type) return &row;
  return nullptr;
}

std::string mapped_or_snake(std::string_view text,
                            std::initializer_list<std::pair<std::string_view, std::string_view>> table) {
  for (const auto& [from, to] : table)
    if (text == from) return std::string(to);
  return to_snake_case(text);
}

}  // namespace

std::string to_snake_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    const auto ch = types::decode_utf8_at(text, i);
    if (!ch) {  // a byte that is not UTF-8 is copied as it is
      out += text[i];
      ++i;
      first = false;
      continue;
    }
    if (is_capital(ch->code)) {
      if (!first) out += '_';
      types::append_utf8(out, lower_of(ch->code));
    } else {
      out.append(text.substr(i, ch->length));
    }
    i += ch->length;
    first = false;
  }
  return out;
}

std::string map_fueling_type(std::string_view text) {
  return mapped_or_snake(
      text, {{"Regular", "regular"}, {"NoCache", "no_payment"}, {"Kalibr", "calibration"}, {"Progon", "test_pour"}});
}

std::string map_product_type(std::string_view text) {
  return mapped_or_snake(text, {{"Product", "goods"}, {"FuelGaseous", "fuel_gas"}});
}

std::string map_client_type(std::string_view text) {
  return mapped_or_snake(text, {{"Physical", "individual"}, {"Juridical", "legal_entity"}});
}

DocumentKind document_kind(std::string_view order_type) {
  if (const auto* row = find_document_kind(order_type))
    return DocumentKind{std::string(row->code), row->direction, row->reads_payments};
  return DocumentKind{to_snake_case(order_type), -1, true};
}

std::string_view document_type_code(std::string_view order_type) {
  const auto* row = find_document_kind(order_type);
  return row ? row->code : std::string_view();
}

const std::vector<std::string>& default_document_types() {
  static const std::vector<std::string> codes{"sale",        "fuel_sale", "contract_fuel_sale", "goods_receipt",
                                              "goods_issue", "return",    "write_off"};
  return codes;
}

PaymentKind payment_kind(std::string_view payment_type) {
  const auto parsed = types::parse_enum_text<records::PaymentType>(payment_type);
  if (!parsed) return PaymentKind{to_snake_case(payment_type), std::string(payment_type), std::nullopt};
  using records::PaymentType;
  switch (*parsed) {
    case PaymentType::Unknown:
      return {"other", "Прочее", std::nullopt};
    case PaymentType::Cash:
      return {"cash", "Наличные", std::nullopt};
    case PaymentType::CashlessCard:
      return {"bank_card", "Банковская карта", std::nullopt};
    case PaymentType::CashlessContract:
      return {"contract", "По договору", std::nullopt};
    case PaymentType::CashlessTicket:
      return {"voucher", "Талон", std::nullopt};
    case PaymentType::CashlessIdCard:
      return {"id_card", "ID-карта", std::nullopt};
    case PaymentType::CashlessBonus:
      return {"bonus", "Бонусы", std::nullopt};
    case PaymentType::CashlessFuel:
      return {"fuel_card", "Топливная карта / договорный отпуск", std::nullopt};
    case PaymentType::CashlessYandex:
      return {"aggregator", "Яндекс", std::string("yandex")};
  }
  return PaymentKind{to_snake_case(payment_type), std::string(payment_type), std::nullopt};
}

}  // namespace dorvant::usecases
