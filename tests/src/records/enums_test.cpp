#include "records/enums.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

struct PaymentHolder {
  PaymentType payment_type = PaymentType::Unknown;
  std::optional<OrderType> order_type;
  std::vector<OrderType> order_types;
};
DORVANT_RECORD(PaymentHolder, payment_type, order_type, order_types)

template <class E>
std::string unknown_of(const char* name) {
  return testing::read_outcome<std::vector<E>>(std::string("[\"") + name + "\"]");
}

TEST(EnumsTest, UnknownVariantListsDeclaredOrder) {
  EXPECT_EQ(unknown_of<ContractStatus>("Closed"), "unknown variant `Closed`, expected `Draft` or `Active`");
  EXPECT_EQ(unknown_of<ClientType>("Legal"),
            "unknown variant `Legal`, expected one of `Juridical`, `Physical`, `Postpayment`, `Prepayment`, `Seller`");
  EXPECT_EQ(unknown_of<OrderType>("Return"),
            "unknown variant `Return`, expected one of `Income`, `Outcome`, `Sale`, `SaleDispenser`, "
            "`ContractSaleDispenser`, `Returns`, `WriteOff`");
  EXPECT_EQ(unknown_of<LimitType>("LimitSum"),
            "unknown variant `LimitSum`, expected one of `Unlimited`, `LimitVolume`, `LimitSumm`");
  EXPECT_EQ(unknown_of<PresetType>("SOC"),
            "unknown variant `SOC`, expected one of `Volume`, `Amount`, `Energy`, `Soc`");
  EXPECT_EQ(unknown_of<PaymentType>("cash"),
            "unknown variant `cash`, expected one of `Unknown`, `Cash`, `CashlessCard`, `CashlessContract`, "
            "`CashlessTicket`, `CashlessIdCard`, `CashlessBonus`, `CashlessFuel`, `CashlessYandex`");
  EXPECT_EQ(unknown_of<DispenserProtocolType>("Arrow"),
            "unknown variant `Arrow`, expected one of `BlueSky`, `Korvane`, `Shelf`, `Sanki`, `Genuine`, `Azt`");
  EXPECT_EQ(unknown_of<TankProtocolType>("korvane"), "unknown variant `korvane`, expected `Korvane` or `Arrow`");
  EXPECT_EQ(unknown_of<DiscountType>("Percent"), "unknown variant `Percent`, expected `Price` or `Card`");
  EXPECT_EQ(unknown_of<DiscountBoundType>("Sum"), "unknown variant `Sum`, expected `Money` or `Volume`");
  EXPECT_EQ(unknown_of<DiscountUnitType>("percent"),
            "unknown variant `percent`, expected one of `Percent`, `MoneySum`, `MoneyPrice`, `Count`");
  EXPECT_EQ(unknown_of<GroupType>("Yes"), "unknown variant `Yes`, expected one of `No`, `Client`, `Product`, `Idcard`");
  EXPECT_EQ(unknown_of<CardState>("Open"), "unknown variant `Open`, expected one of `Ready`, `Pour`, `Blocked`");
  EXPECT_EQ(unknown_of<LimitPeriodType>("Year"),
            "unknown variant `Year`, expected one of `Total`, `Day`, `Week`, `Month`");
  EXPECT_EQ(unknown_of<ProductType>("Fuel"),
            "unknown variant `Fuel`, expected one of `FuelLiquid`, `FuelGaseous`, `Service`, `Product`, `Electricity`");
  EXPECT_EQ(unknown_of<PriceType>("Buy"), "unknown variant `Buy`, expected one of `Sale`, `Income`, `Outcome`");
  EXPECT_EQ(unknown_of<DispenserType>("Ev"),
            "unknown variant `Ev`, expected one of `FuelLiquid`, `FuelGaseous`, `Balloon`, `EvCharger`");
  EXPECT_EQ(unknown_of<DispenserState>("Off"),
            "unknown variant `Off`, expected one of `Active`, `Blocked`, `Inactive`");
  EXPECT_EQ(unknown_of<FuelingType>("Cash"),
            "unknown variant `Cash`, expected one of `Regular`, `NoCache`, `Kalibr`, `Progon`");
  EXPECT_EQ(unknown_of<CameraType>("Ip"),
            "unknown variant `Ip`, expected one of `Blocked`, `Local`, `NetworkJpeg`, `NetworkMjpeg`");
  EXPECT_EQ(unknown_of<RoleType>("operator"),
            "unknown variant `operator`, expected one of `Administrator`, `Manager`, `Seller`, `Operator`, `Remote`");
}

TEST(EnumsTest, SharedNamesReadInEachOwnEnumeration) {
  EXPECT_EQ(testing::read_ok<std::vector<DispenserProtocolType>>(R"(["Korvane"])")[0], DispenserProtocolType::Korvane);
  EXPECT_EQ(testing::read_ok<std::vector<TankProtocolType>>(R"(["Korvane"])")[0], TankProtocolType::Korvane);
  EXPECT_EQ(testing::read_ok<std::vector<CameraType>>(R"(["Blocked"])")[0], CameraType::Blocked);
  EXPECT_EQ(testing::read_ok<std::vector<CardState>>(R"(["Blocked"])")[0], CardState::Blocked);
  EXPECT_EQ(static_cast<int>(DispenserState::Blocked), 1);
  EXPECT_EQ(static_cast<int>(DiscountBoundType::Volume), 1);
  EXPECT_EQ(static_cast<int>(PresetType::Volume), 0);
}

TEST(EnumsTest, ReadingForms) {
  static constexpr ReadCase kCases[] = {
      {R"({"payment_type":"Cash","order_type":null,"order_types":[]})", "ok"},
      {R"({"payment_type":{"Cash":null},"order_types":["Sale","Sale"]})", "ok"},
      {R"({"payment_type":{"Cash":1},"order_types":[]})", "invalid type: integer `1`, expected unit"},
      {R"({"payment_type":{"Cash":true},"order_types":[]})", "invalid type: boolean `true`, expected unit"},
      {R"({"payment_type":{},"order_types":[]})", "invalid value: map, expected map with a single key"},
      {R"({"payment_type":{"Cash":null,"Unknown":null},"order_types":[]})",
       "invalid value: map, expected map with a single key"},
      {R"({"payment_type":null,"order_types":[]})", "invalid type: null, expected string or map"},
      {R"({"payment_type":1,"order_types":[]})", "invalid type: integer `1`, expected string or map"},
      {R"({"payment_type":["Cash"],"order_types":[]})", "invalid type: sequence, expected string or map"},
      {R"({"payment_type":" Cash","order_types":[]})",
       "unknown variant ` Cash`, expected one of `Unknown`, `Cash`, `CashlessCard`, `CashlessContract`, "
       "`CashlessTicket`, `CashlessIdCard`, `CashlessBonus`, `CashlessFuel`, `CashlessYandex`"},
      {R"({"payment_type":"Cash","order_types":["Sale",1]})", "invalid type: integer `1`, expected string or map"},
      {R"({"payment_type":"Cash","order_types":"Sale"})", "invalid type: string \"Sale\", expected a sequence"},
  };
  testing::expect_outcomes<PaymentHolder>(kCases);
  auto h = testing::read_ok<PaymentHolder>(R"({"payment_type":{"CashlessCard":null},"order_types":["Sale","Sale"]})");
  EXPECT_EQ(h.payment_type, PaymentType::CashlessCard);
  EXPECT_FALSE(h.order_type);
  EXPECT_EQ(h.order_types, (std::vector<OrderType>{OrderType::Sale, OrderType::Sale}));
  EXPECT_EQ(types::write_json(h), R"({"payment_type":"CashlessCard","order_type":null,"order_types":["Sale","Sale"]})");
}

TEST(EnumsTest, ColumnTextParsers) {
  EXPECT_EQ(types::parse_enum_text<PaymentType>("CashlessFuel").value(), PaymentType::CashlessFuel);
  EXPECT_EQ(types::parse_enum_text<PaymentType>("cash").error(), "Invalid PaymentType: cash");
  EXPECT_EQ(types::parse_enum_text<RoleType>("operator").error(), "Invalid RoleType: operator");
  EXPECT_EQ(types::parse_enum_text<TankProtocolType>("Arrow").value(), TankProtocolType::Arrow);
  EXPECT_EQ(types::parse_enum_text<ContractStatus>("").error(), "Invalid ContractStatus: ");
  EXPECT_EQ(parse_dispenser_protocol_type("Genuine"), DispenserProtocolType::Genuine);
  EXPECT_EQ(parse_dispenser_protocol_type("genuine"), DispenserProtocolType::BlueSky);
  EXPECT_EQ(parse_dispenser_protocol_type(""), DispenserProtocolType::BlueSky);
  EXPECT_EQ(types::enum_name(OrderType::WriteOff), "WriteOff");
}

TEST(EnumsTest, DispenserErrorCodesByNumber) {
  EXPECT_EQ(types::enum_name(dispenser_error_from_code(20).value()), "E20FramError");
  EXPECT_EQ(types::enum_name(dispenser_error_from_code(1).value()), "E01Sensor");
  EXPECT_EQ(types::enum_name(dispenser_error_from_code(32).value()), "E32GunUpEnterMenu");
  EXPECT_EQ(types::enum_name(dispenser_error_from_code(17).value()), "E17DispLocketInpPsw");
  EXPECT_FALSE(dispenser_error_from_code(0));
  EXPECT_FALSE(dispenser_error_from_code(33));
  EXPECT_EQ(dispenser_error_number(DispenserErrorCode::E26CommunicationError), 26u);
  EXPECT_EQ(types::write_json(std::optional<DispenserErrorCode>()), "null");
}

}  // namespace
}  // namespace dorvant::records
