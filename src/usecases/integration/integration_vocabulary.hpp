#pragma once
// The accounting system's vocabulary: codes of the stored enumeration texts (document kinds,
// product, pour, client and payment kinds) and the document-type codes the settings list.
// Every mapping works on the stored text as read: a text no enumeration knows still gets its
// snake_case code, so a document is built whatever a row holds.
//
//   to_snake_case("CashlessIdCard") == "cashless_id_card"
//   map_fueling_type("NoCache") == "no_payment"
//   document_kind("Income") -> {"goods_receipt", 1, reads payments: false}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::usecases {

// Every capital (Unicode Uppercase) but the first character gets "_" before it and becomes its
// lower-case form; every other character is copied ("ABC" -> "a_b_c", "ВидОплаты" -> "вид_оплаты").
std::string to_snake_case(std::string_view text);

// "Regular" regular, "NoCache" no_payment, "Kalibr" calibration, "Progon" test_pour.
std::string map_fueling_type(std::string_view text);
// "Product" goods, "FuelGaseous" fuel_gas.
std::string map_product_type(std::string_view text);
// "Physical" individual, "Juridical" legal_entity.
std::string map_client_type(std::string_view text);

// The document's type and direction for a stored order type, and whether its payments are read.
struct DocumentKind {
  std::string type;
  std::int32_t direction = -1;
  bool reads_payments = true;
};
DocumentKind document_kind(std::string_view order_type);

// The settings' document-type code of a stored order type ("sale", "fuel_sale", ...); the empty
// text for a text that is no order type.
std::string_view document_type_code(std::string_view order_type);

// The seven document-type codes, in the order a new settings row lists them.
const std::vector<std::string>& default_document_types();

// The kind code, caption and provider of a stored payment type.
struct PaymentKind {
  std::string type;
  std::string type_name;
  std::optional<std::string> provider;
};
PaymentKind payment_kind(std::string_view payment_type);

}  // namespace dorvant::usecases
