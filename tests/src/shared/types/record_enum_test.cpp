#include "shared/types/record_enum.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvant::types {
namespace {

enum class PaymentType { Unknown, Cash, CashlessCard };
DORVANT_ENUM(PaymentType, Unknown, Cash, CashlessCard)

enum class DiscountType { Price, Card };
DORVANT_ENUM(DiscountType, Price, Card)

enum class Lonely { Only };
DORVANT_ENUM(Lonely, Only)

enum class SyncAction { Upsert, Delete };
constexpr auto dorvant_enum(std::type_identity<SyncAction>) {
  return enum_def<SyncAction>("SyncAction", variant(SyncAction::Upsert, "Upsert", "upsert"),
                              variant(SyncAction::Delete, "Delete", "delete"));
}

struct PayDTO {
  PaymentType payment_type = PaymentType::Unknown;
  std::optional<std::vector<DiscountType>> kinds;
};
DORVANT_RECORD(PayDTO, payment_type, kinds)

template <class T>
std::string enum_value_error(std::string_view text) {
  auto r = read_json_value<T>(*parse_json(text));
  return r ? "<read>" : r.error().message;
}

struct EnumCase {
  std::string json;
  std::string error;
};

TEST(EnumTest, ReadsNameOrSingleKeyObject) {
  const EnumCase cases[] = {
      {R"("Cash")", "<read>"},
      {R"({"Cash":null})", "<read>"},
      {R"({"Cash":1})", "invalid type: integer `1`, expected unit"},
      {R"({"Cash":null,"Unknown":null})", "invalid value: map, expected map with a single key"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"("cash")", "unknown variant `cash`, expected one of `Unknown`, `Cash`, `CashlessCard`"},
      {R"({"cash":null})", "unknown variant `cash`, expected one of `Unknown`, `Cash`, `CashlessCard`"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(enum_value_error<PaymentType>(c.json), c.error) << c.json;
  EXPECT_EQ(enum_value_error<DiscountType>(R"("Bonus")"), "unknown variant `Bonus`, expected `Price` or `Card`");
  EXPECT_EQ(enum_value_error<Lonely>(R"("x")"), "unknown variant `x`, expected `Only`");
  EXPECT_EQ(*read_json_value<PaymentType>(*parse_json(R"({"CashlessCard":null})")), PaymentType::CashlessCard);
}

TEST(EnumTest, TextModeRefusesOtherKindsAsExpectedValue) {
  EXPECT_EQ(read_json_text<PaymentType>("5").error().message, "expected value at line 1 column 1");
  EXPECT_EQ(read_json_text<PaymentType>(R"( {"Cash":null} )").value(), PaymentType::Cash);
  EXPECT_EQ(read_json_text<PaymentType>(R"({"Cash":null,"Cash":null})").error().message,
            "invalid value: map, expected map with a single key at line 1 column 25");
}

TEST(EnumTest, WrittenAndPrintedByName) {
  PayDTO p{PaymentType::CashlessCard, std::vector{DiscountType::Card, DiscountType::Price}};
  EXPECT_EQ(write_json(p), R"({"payment_type":"CashlessCard","kinds":["Card","Price"]})");
  EXPECT_EQ(debug_text(p), "PayDTO { payment_type: CashlessCard, kinds: Some([Card, Price]) }");
  p.kinds.reset();
  EXPECT_EQ(debug_text(p), "PayDTO { payment_type: CashlessCard, kinds: None }");
  EXPECT_EQ(write_json(SyncAction::Delete), R"("delete")");
  EXPECT_EQ(debug_text(SyncAction::Delete), "Delete");
  EXPECT_EQ(*read_json_value<SyncAction>(Json("upsert")), SyncAction::Upsert);
  EXPECT_EQ(enum_name(PaymentType::Cash), "Cash");
}

TEST(EnumTest, ColumnTextParser) {
  EXPECT_EQ(parse_enum_text<PaymentType>("CashlessCard"), PaymentType::CashlessCard);
  EXPECT_EQ(parse_enum_text<PaymentType>("cash").error(), "Invalid PaymentType: cash");
  EXPECT_EQ(parse_enum_text<PaymentType>("").error(), "Invalid PaymentType: ");
  EXPECT_EQ(parse_enum_text<SyncAction>("Delete"), SyncAction::Delete);
}

}  // namespace
}  // namespace dorvant::types
