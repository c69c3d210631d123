#include "records/order_records.hpp"

#include <gtest/gtest.h>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

Decimal decimal_of(const char* text) { return *Decimal::parse(text); }
UtcTime march_first_8am() { return *UtcTime::from_unix(1740816000); }

TEST(OrderRecordsTest, CloseOrderAndPayments) {
  static constexpr ReadCase kCases[] = {
      {R"({"order_id":"o","payments":[]})", "ok"},
      {R"({"order_id":"o"})", "missing field `payments`"},
      {R"({"order_id":"o","payments":[["Cash","100",0,"","","",null]]})", "ok"},
      {R"({"order_id":"o","payments":[["Cash","100",0,"","",""]]})",
       "invalid length 6, expected struct PaymentDTO with 7 elements"},
      {R"({"order_id":"o","payments":[["Cash","1",0,"","","",null],{"payment_type":"Cash","summ":1,"delivery":0,"transaction":"","data":""}]})",
       "missing field `ticket`"},
      {R"({"order_id":"o","payments":[{"payment_type":"Cash","delivery":0,"transaction":"","ticket":"","data":""}]})",
       "missing field `summ`"},
  };
  testing::expect_outcomes<CloseOrderDTO>(kCases);
  auto close = testing::read_ok<CloseOrderDTO>(
      R"({"order_id":"o-1","payments":[{"payment_type":"Cash","summ":"150000.00","delivery":0,"transaction":"","ticket":"","data":""}]})");
  EXPECT_EQ(types::debug_text(close),
            R"(CloseOrderDTO { order_id: "o-1", payments: [PaymentDTO { payment_type: Cash, summ: 150000.00, )"
            R"(delivery: 0, transaction: "", ticket: "", data: "", card_id: None }] })");
}

TEST(OrderRecordsTest, CreatePayment) {
  static constexpr ReadCase kCases[] = {
      {R"({"order_id":"o","payment_type":"Cash","summ":0.1,"delivery":2147483647,"transaction":"","ticket":"","data":"","discard":1})",
       "ok"},
      {R"({"order_id":"o","payment_type":"Cash","summ":1,"delivery":1.0,"transaction":"","ticket":"","data":""})",
       "invalid type: floating point `1.0`, expected i32"},
      {R"({"order_id":"o","payment_type":"Cash","summ":null,"delivery":1,"transaction":"","ticket":"","data":""})",
       "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {R"(["o","Cash","1",0,"","",""])", "invalid length 7, expected struct CreatePaymentDTO with 8 elements"},
  };
  testing::expect_outcomes<CreatePaymentDTO>(kCases);
  auto p = testing::read_ok<CreatePaymentDTO>(
      R"({"order_id":"o","payment_type":"CashlessCard","summ":"1e3","delivery":-1,"transaction":"t","ticket":"","data":"","card_id":""})");
  EXPECT_EQ(p.summ.to_string(), "1000");
  EXPECT_EQ(p.delivery, -1);
  EXPECT_EQ(p.card_id, "");
  EXPECT_EQ(
      testing::read_ok<CreatePaymentDTO>(
          R"({"order_id":"o","payment_type":"Cash","summ":0.1,"delivery":0,"transaction":"","ticket":"","data":""})")
          .summ.to_string(),
      "0.1");
}

TEST(OrderRecordsTest, ItemArguments) {
  static constexpr ReadCase kCases[] = {
      {R"({"order_id":"o","product_id":"p","count":2})", "ok"},
      {R"({"order_id":"o","product_id":"p","count":2,"price":null})", "ok"},
      {R"({"order_id":"o","product_id":"p"})", "missing field `count`"},
      {R"({"count":1})", "missing field `order_id`"},
      {R"(["o","p","1.5"])", "ok"},
      {R"(["o","p","1.5","99.90"])", "ok"},
      {R"(["o","p"])", "invalid length 2, expected struct AddProductDTO with 4 elements"},
  };
  testing::expect_outcomes<AddProductDTO>(kCases);
  auto add = testing::read_ok<AddProductDTO>(R"({"order_id":"o","product_id":"p","count":2})");
  EXPECT_EQ(types::debug_text(add), R"(AddProductDTO { order_id: "o", product_id: "p", count: 2, price: None })");
  EXPECT_EQ(testing::read_ok<AddProductDTO>(R"(["o","p","1.500","99.90"])").price->to_string(), "99.90");
  EXPECT_EQ(testing::read_ok<AddProductDTO>(R"(["o","p","1.500"])").count.to_string(), "1.500");
  EXPECT_EQ(testing::read_ok<AddProductDTO>(R"({"order_id":"o","product_id":"p","count":2.5})").count,
            testing::read_ok<AddProductDTO>(R"({"order_id":"o","product_id":"p","count":"2.5"})").count);

  auto comment = testing::read_ok<UpdateOrderCommentDTO>(R"({"order_id":"o-1","comment":"late delivery"})");
  EXPECT_EQ(types::debug_text(comment), R"(UpdateOrderCommentDTO { order_id: "o-1", comment: Some("late delivery") })");
  EXPECT_FALSE(testing::read_ok<UpdateOrderCommentDTO>(R"({"order_id":"o"})").comment);
  EXPECT_EQ(testing::read_outcome<SetOrderItemPriceDTO>("[]"),
            "invalid length 0, expected struct SetOrderItemPriceDTO with 3 elements");
  EXPECT_EQ(testing::read_outcome<RemoveOrderItemDTO>(R"({"order_id":"o"})"), "missing field `order_item_id`");

  EXPECT_EQ(testing::read_ok<SetOrderReceivedDateDTO>(R"({"order_id":"o","d_received":"2025-03-01T13:00:00+05:00"})")
                .d_received,
            march_first_8am());
  EXPECT_EQ(testing::read_outcome<SetOrderReceivedDateDTO>(R"({"order_id":"o","d_received":"2025-03-01"})"),
            "premature end of input");
  EXPECT_EQ(testing::read_outcome<SetOrderReceivedDateDTO>(R"({"order_id":"o","d_received":5})"),
            "invalid type: integer `5`, expected an RFC 3339 formatted date and time string");
  EXPECT_FALSE(testing::read_ok<SetOrderReceivedDateDTO>(R"({"order_id":"o","d_received":null})").d_received);
}

OrderEntity open_order() {
  OrderEntity o;
  o.order_type = OrderType::Sale;
  o.d_created = march_first_8am();
  o.summ = decimal_of("10.50");
  o.tax = decimal_of("0");
  o.device_id = "dev";
  o.created_at = "c";
  o.updated_at = "u";
  return o;
}

TEST(OrderRecordsTest, OrderAndPaymentWritten) {
  OrderEntity o = open_order();
  EXPECT_EQ(types::write_json(o),
            R"({"id":null,"order_type":"Sale","d_created":"2025-03-01T08:00:00Z","d_move":null,"summ":10.5,"tax":0.0,)"
            R"("discard":null,"comment":null,"client":null,"contract":null,"contract_car":null,"items":[],)"
            R"("fueling_order_item_id":null,"payments":[],"pictures":[],"device_id":"dev","created_at":"c",)"
            R"("updated_at":"u","deleted_at":null,"version":1,"d_received":null,"created_by_user_id":null,)"
            R"("moved_by_user_id":null,"contract_id":null,"contract_car_id":null})");

  PaymentEntity p;
  p.id = "p-1";
  p.summ = decimal_of("10.50");
  EXPECT_EQ(
      types::write_json(p),
      R"({"id":"p-1","order":null,"payment_type":"Cash","summ":"10.50","delivery":0,"transaction":"",)"
      R"("ticket":"","discard":null,"data":"","card":null,"created_at":"","updated_at":"","deleted_at":null,"version":1})");

  // A payment may carry the order it pays, and that order its payments.
  p.order = open_order();
  o.payments.push_back(p);
  o.pictures.push_back(OrderPhoto{"ph-1", march_first_8am(), "o-1", std::nullopt});
  const std::string json = types::write_json(o);
  EXPECT_NE(json.find(R"("payments":[{"id":"p-1","order":{"id":null,"order_type":"Sale")"), std::string::npos);
  EXPECT_NE(
      json.find(R"("pictures":[{"id":"ph-1","d_created":"2025-03-01T08:00:00Z","order_id":"o-1","camera_id":null}])"),
      std::string::npos);
  PaymentEntity copy = o.payments[0];
  EXPECT_EQ(types::write_json(copy), types::write_json(o.payments[0]));
}

TEST(OrderRecordsTest, OrderLineWritten) {
  OrderItemEntity item;
  item.order_id = "o";
  item.count = decimal_of("1");
  item.price = decimal_of("100");
  item.cost = decimal_of("100.00");
  EXPECT_EQ(types::write_json(item),
            R"({"id":null,"order_id":"o","product":null,"contract_product":null,"fueling_order":null,"count":1.0,)"
            R"("price":100.0,"discount":0.0,"cost":100.0,"tax":0.0,"taxes":[],"discounts":[],"base_price":null})");

  FuelingOrderEntity fo;
  fo.order_item_id = "i";
  fo.nozzle_id = "n";
  fo.d_created = *UtcTime::from_unix(1740816000, 250'000'000);
  EXPECT_EQ(
      types::write_json(fo),
      R"({"id":null,"title":"","order_item_id":"i","nozzle_id":"n","d_created":"2025-03-01T08:00:00.250Z",)"
      R"("d_move":null,"volume":0.0,"amount":0.0,"preset_volume":0.0,"preset_amount":0.0,"preset_type":"Volume",)"
      R"("fueling_type":"Regular","csms_transaction_id":null,"energy_kwh":null,"power_kw":null,"soc_percent":null,)"
      R"("soc_start":null,"preset_soc":null,"card_id":null,"contract_product_id":null,"unit_price":0.0})");

  OrderItemDiscountEntity d;
  d.order_item_id = "i";
  d.name = "d";
  d.value = decimal_of("5");
  EXPECT_EQ(types::write_json(d),
            R"({"id":null,"order_item_id":"i","name":"d","value":5.0,"unit_type":null,"rate":null,"bound":null,)"
            R"("bound_type":null,"only_above_bound":false,"applied_count":null})");
  OrderItemTaxEntity t{"t-1", "i", "VAT", decimal_of("1.20"), decimal_of("12")};
  EXPECT_EQ(types::write_json(t), R"({"id":"t-1","order_item_id":"i","name":"VAT","value":1.2,"rate":12.0})");
}

}  // namespace
}  // namespace dorvant::records
