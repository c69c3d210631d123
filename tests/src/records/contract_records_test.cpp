#include "records/contract_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

std::string contract_with_begin(const char* d_begin) {
  return std::string(R"({"device_id":"d","name":"n","contract_name":"c","d_begin":)") + d_begin +
         R"(,"d_end":"2025-12-31","created_at":"","updated_at":"","version":1})";
}

TEST(ContractRecordsTest, ContractDate) {
  EXPECT_EQ(testing::read_ok<ContractDTO>(contract_with_begin(R"("2025-01-01")")).d_begin.value,
            *UtcTime::from_unix(1735689600));  // 2025-01-01T00:00:00Z
  EXPECT_EQ(testing::read_ok<ContractDTO>(contract_with_begin(R"("2025-01-01T00:00:00+05:00")")).d_begin.value,
            *UtcTime::from_unix(1735689600 - 5 * 3600));
  EXPECT_EQ(testing::read_outcome<ContractDTO>(contract_with_begin(R"("01.01.2025")")), "Unable to parse date");
  EXPECT_EQ(testing::read_outcome<ContractDTO>(contract_with_begin("20250101")),
            "invalid type: integer `20250101`, expected a string");
  auto c = testing::read_ok<ContractDTO>(contract_with_begin(R"("2025-01-01")"));
  EXPECT_FALSE(c.client_id);
  EXPECT_FALSE(c.limit_amount);
  EXPECT_FALSE(c.deleted_at);
  EXPECT_EQ(types::debug_text(c),
            R"(ContractDTO { id: None, device_id: "d", client_id: None, name: "n", contract_name: "c", )"
            R"(d_begin: 2025-01-01T00:00:00Z, d_end: 2025-12-31T00:00:00Z, limit_amount: None, created_at: "", )"
            R"(updated_at: "", deleted_at: None, version: 1 })");
}

TEST(ContractRecordsTest, ContractArguments) {
  static constexpr ReadCase kContract[] = {
      {R"({"device_id":"d","name":"n","contract_name":"c","d_begin":"2025-01-01","d_end":"2025-01-02","created_at":"","updated_at":""})",
       "missing field `version`"},
      {R"({"name":"n"})", "missing field `device_id`"},
      {R"({"device_id":"d","name":"n","contract_name":"c","d_begin":"2025-01-01","d_end":"2025-01-02","created_at":"","updated_at":"","version":1,"limit_amount":5000})",
       "invalid type: integer `5000`, expected a string"},
      {R"({"device_id":"d","name":"n","contract_name":"c","d_begin":"2025-01-01","d_end":"2025-01-02","created_at":"","updated_at":"","version":-1,"status":9,"signed_at":[]})",
       "ok"},
  };
  testing::expect_outcomes<ContractDTO>(kContract);
  EXPECT_EQ(testing::read_outcome<ContractDTO>("[]"), "invalid length 0, expected struct ContractDTO with 12 elements");

  static constexpr ReadCase kProduct[] = {
      {R"({"device_id":"d","contract_id":"c","article":-2147483648,"count":"1.25e1","created_at":"","updated_at":"","version":1})",
       "ok"},
  };
  testing::expect_outcomes<ContractProductDTO>(kProduct);
  EXPECT_EQ(
      testing::read_ok<ContractProductDTO>(
          R"({"device_id":"d","contract_id":"c","article":1,"count":"12.50","created_at":"","updated_at":"","version":1})")
          .count.to_string(),
      "12.50");

  EXPECT_EQ(testing::read_outcome<ContractCarDTO>(
                R"({"device_id":"d","name":"n","comment":"","created_at":"","updated_at":"","version":1})"),
            "missing field `contract_id`");
  EXPECT_FALSE(testing::read_ok<SetContractPriceDTO>(R"({"contract_id":"c"})").price);
  EXPECT_EQ(testing::read_outcome<SetContractPriceDTO>(R"({"contract_id":"c","price":10})"),
            "invalid type: integer `10`, expected a string");
  EXPECT_EQ(testing::read_outcome<AddContractPaymentDTO>(
                R"({"contract_id":"c","payment_type":"Cash","summ":100,"transaction":"","data":""})"),
            "invalid type: integer `100`, expected a string");
  EXPECT_EQ(testing::read_ok<AddContractPaymentDTO>(
                R"({"contract_id":"c","payment_type":"Cash","summ":"not a number","transaction":"","data":""})")
                .summ,
            "not a number");
  EXPECT_EQ(testing::read_outcome<RemoveContractPaymentDTO>(R"(["p-1"])"), "ok");
  EXPECT_EQ(testing::read_outcome<RemoveContractPaymentDTO>("[]"),
            "invalid length 0, expected struct RemoveContractPaymentDTO with 1 element");
  EXPECT_EQ(testing::read_outcome<RemoveContractPaymentDTO>("{}"), "missing field `payment_id`");
  EXPECT_EQ(testing::read_outcome<SignContractDTO>("{}"), "missing field `contract_id`");
  EXPECT_EQ(testing::read_ok<RenewContractDTO>(R"(["c","any text","2025"])").d_begin, "any text");
}

std::string limit_with(const char* member_values) {
  return std::string(R"({"device_id":"d","contract_car_id":"car","limit_type":"LimitSumm","period_type":"Day",)"
                     R"("d_begin":"2025-01-01T00:00:00Z","d_end":"2025-02-01T05:00:00+05:00","include_holidays":false,)"
                     R"("comment":"","created_at":"","updated_at":"","version":1)") +
         member_values + "}";
}

TEST(ContractRecordsTest, LimitArgument) {
  auto limit = testing::read_ok<LimitDTO>(limit_with(R"(,"limit_value":150,"card_id":{})"));
  EXPECT_EQ(limit.limit_value, 150.0);
  EXPECT_EQ(limit.d_end, *UtcTime::from_unix(1738368000));  // 2025-02-01T00:00:00Z
  EXPECT_EQ(testing::read_outcome<LimitDTO>(limit_with(R"(,"limit_value":1,"d_begin":"2025-01-01")")),
            "premature end of input");
  EXPECT_EQ(testing::read_ok<LimitDTO>(limit_with(R"(,"limit_value":1,"d_begin":"2025-01-01 00:00:00 UTC")")).d_begin,
            *UtcTime::from_unix(1735689600));
  EXPECT_EQ(testing::read_outcome<LimitDTO>(limit_with(R"(,"limit_value":1,"period_type":"Year")")),
            "unknown variant `Year`, expected one of `Total`, `Day`, `Week`, `Month`");
  EXPECT_EQ(testing::read_outcome<LimitDTO>(R"({"limit_value":1})"), "missing field `device_id`");
}

TEST(ContractRecordsTest, ContractEntitiesWritten) {
  ContractEntity c;
  c.device_id = "d";
  c.name = "n";
  c.contract_name = "cn";
  c.d_begin = *UtcTime::from_unix(1735689600);
  c.d_end = *UtcTime::from_unix(1767139200);
  EXPECT_EQ(
      types::write_json(c),
      R"({"id":null,"device_id":"d","client":null,"name":"n","contract_name":"cn","d_begin":"2025-01-01T00:00:00Z",)"
      R"("d_end":"2025-12-31T00:00:00Z","contract_products":[],"contract_cars":[],"limit_amount":null,)"
      R"("limit_reserved":"0","limit_spent":"0","status":"Draft","signed_at":null,"signed_by":null,"payments":[],)"
      R"("total_paid":0.0,"products_total":0.0,"contract_price":null,"created_at":"","updated_at":"",)"
      R"("deleted_at":null,"version":1,"products_bought":null})");
  c.status = ContractStatus::Active;
  c.products_bought = *Decimal::parse("5500000");
  const auto signed_text = types::write_json(c);
  EXPECT_NE(signed_text.find(R"("version":1,"products_bought":"5500000"})"), std::string::npos) << signed_text;

  ContractPaymentEntity pay;
  pay.contract_id = "c";
  pay.summ = *Decimal::parse("250.00");
  EXPECT_EQ(types::write_json(pay),
            R"({"id":null,"contract_id":"c","payment_type":"Cash","summ":250.0,"transaction":"","data":"",)"
            R"("created_by":null,"d_created":"","created_at":"","updated_at":"","deleted_at":null,"version":1})");

  ContractProductEntity quota;
  quota.contract_id = "c";
  quota.count = *Decimal::parse("100.5");
  quota.limit_type = ContractLimitType::Sum;
  quota.order_items.push_back(
      OrderItemBrief{"i", "o", Decimal(1), *Decimal::parse("10.00"), Decimal(0), *Decimal::parse("10.00"), Decimal(0)});
  EXPECT_EQ(types::write_json(quota),
            R"({"id":null,"contract_id":"c","product":null,"order_items":[{"id":"i","order_id":"o","count":"1",)"
            R"("price":"10.00","discount":"0","cost":"10.00","tax":"0"}],"article":0,"count":"100.5","reserved":"0",)"
            R"("limit_type":"Sum","discount":null})");

  LimitEntity limit;
  limit.limit_value = 50;
  ContractCarEntity car;
  car.id = "car";
  car.contract_id = "c";
  limit.contract_car = car;
  car.limits = std::vector<LimitEntity>{limit};
  EXPECT_EQ(types::write_json(car),
            R"({"id":"car","contract_id":"c","name":"","comment":"","device_id":"","cards":null,"limits":[{"id":null,)"
            R"("contract_car":{"id":"car","contract_id":"c","name":"","comment":"","device_id":"","cards":null,)"
            R"("limits":null,"created_at":"","updated_at":"","deleted_at":null,"version":1},"limit_type":"Unlimited",)"
            R"("period_type":"Total","product":null,"d_begin":"1970-01-01T00:00:00Z","d_end":"1970-01-01T00:00:00Z",)"
            R"("include_holidays":false,"limit_value":50.0,"discount":null,"comment":""}],"created_at":"",)"
            R"("updated_at":"","deleted_at":null,"version":1})");
  limit.limit_value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(types::write_json(limit).find(R"("limit_value":null)"), std::string::npos);
}

}  // namespace
}  // namespace dorvant::records
