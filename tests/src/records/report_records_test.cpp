#include "records/report_records.hpp"

#include <gtest/gtest.h>

#include "records/print_records.hpp"
#include "records/integration_records.hpp"
#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

Decimal dec(const char* t) { return *Decimal::parse(t); }

TEST(ReportRecordsTest, RowsWritten) {
  EXPECT_EQ(types::write_json(TaxReportRow{"VAT", dec("1500"), 3, std::nullopt}),
            R"({"taxName":"VAT","totalValue":1500.0,"ordersCount":3,"rate":null})");
  EXPECT_EQ(
      types::write_json(CategoryReportRow{"g", "Drinks", dec("0"), dec("12.50"), dec("0"), dec("0"), dec("0"), 4}),
      R"({"groupId":"g","groupName":"Drinks","incomeSum":0.0,"saleSum":12.5,"returnsSum":0.0,"outcomeSum":0.0,)"
      R"("writeoffSum":0.0,"itemsCount":4})");
  ContractReportRow c;
  c.dispensedCount = dec("2.5");
  c.operationsCount = 2;
  const std::string contract = types::write_json(c);
  EXPECT_NE(contract.find(R"("signedAt":null,"contractPrice":0.0)"), std::string::npos);
  EXPECT_NE(contract.find(R"("dispensedCount":2.5,"operationsCount":2})"), std::string::npos);
  EXPECT_EQ(types::write_json(ItemTotals{dec("12.50"), dec("0")}), R"({"totalVolume":"12.50","totalAmount":"0"})");
  EXPECT_EQ(types::write_json(OrderItemDetailTotals{dec("12.50"), dec("0"), dec("1e16")}),
            R"({"total_count":12.5,"total_cost":0.0,"total_discount":1e16})");
  EXPECT_EQ(types::write_json(PriceBreakdown{dec("100.00"), dec("0.000001"), dec("99.999999")}),
            R"({"base":100.0,"discount":1e-6,"total":99.999999})");
  EXPECT_EQ(types::write_json(LimitConsumption{}), R"({"total_volume":0.0,"total_amount":0.0})");
  EXPECT_EQ(types::write_json(
                FuelingOrderDetailRow{"f", std::nullopt, dec("1"), dec("2"), 3, "D", std::nullopt, std::nullopt, true}),
            R"({"id":"f","d_move":null,"volume":1.0,"amount":2.0,"nozzle_address":3,"dispenser_name":"D",)"
            R"("product_name":null,"client_name":null,"is_contract":true})");

  MovementReport m;
  const std::string movement = types::write_json(m);
  EXPECT_NE(movement.find(R"("totalsByType":{"incomeSum":0.0,"incomeTax":0.0,"incomeDiscount":0.0,"outcomeSum":0.0,)"),
            std::string::npos);
  EXPECT_NE(
      movement.find(R"("contractSaleSum":0.0,"contractSaleTax":0.0,"contractSaleDiscount":0.0},"contractIncome":0.0})"),
      std::string::npos);
  auto totals = types::to_json_value(MovementTotals{});
  EXPECT_EQ(totals.as_object()->size(), 33u);

  std::string out;
  types::JsonWriter w(out);
  write_nozzle_summary(w, {NozzleSummaryTotals{"n-1", Decimal(0), dec("1.50"), Decimal(0), Decimal(0)}});
  EXPECT_EQ(out, R"({"n-1":{"nozzle_id":"n-1","fo_volume":"0","fo_amount":"1.50","oi_volume":"0","oi_amount":"0"}})");
  out.clear();
  write_nozzle_summary(w, {});
  EXPECT_EQ(out, "{}");
}

TEST(ReportRecordsTest, PrintArguments) {
  EXPECT_EQ(
      testing::read_outcome<TestUsbImagePrintDTO>(R"({"port_name":"COM1","image_path":"a","printer_width":"58mm"})"),
      "missing field `printer_name`");
  EXPECT_EQ(testing::read_outcome<TestImagePrintDTO>(R"({"printer_name":"P","image_path":"a","printer_width":"58mm"})"),
            "missing field `port_name`");
  EXPECT_EQ(testing::read_outcome<PrintToXprinterDTO>("{}"), "missing field `port_name`");
  EXPECT_EQ(testing::read_outcome<PrintReceiptByOrderDTO>(R"({"order_id":"o","printer_width":"","printer_name":"x"})"),
            "ok");
  EXPECT_EQ(testing::read_outcome<PrintPdfReceiptDTO>(R"(["o","58mm"])"), "ok");
  EXPECT_FALSE(testing::read_ok<PrintPdfReceiptDTO>(R"({"order_id":"o","printer_width":"80mm","printer_name":null})")
                   .printer_name);
  static constexpr ReadCase kLabel[] = {
      {R"(["P","Cola","478",12.5,null,null,"pcs","40","30"])", "ok"},
      {R"(["P","Cola","478",12,null,null,"pcs","40"])",
       "invalid length 8, expected struct PrintProductLabelDTO with 9 elements"},
  };
  testing::expect_outcomes<PrintProductLabelDTO>(kLabel);
  EXPECT_TRUE(is_58mm_paper("58mm"));
  EXPECT_FALSE(is_58mm_paper("58MM"));
  EXPECT_FALSE(is_58mm_paper("58 mm"));
  EXPECT_FALSE(is_58mm_paper(""));
}

TEST(ReportRecordsTest, IntegrationArguments) {
  auto absent = testing::read_ok<SaveIntegrationSettingsDTO>(
      R"({"enabled":true,"base_url":"https://x","username":"u","doc_types":["sale"]})");
  auto empty = testing::read_ok<SaveIntegrationSettingsDTO>(
      R"({"enabled":true,"base_url":"https://x","username":"u","password":"","doc_types":[],"start_date":"2025-3-1"})");
  auto given = testing::read_ok<SaveIntegrationSettingsDTO>(R"([false,"https://x","u","p4ss",["sale","fuel_sale"]])");
  EXPECT_FALSE(new_integration_password(absent));
  EXPECT_FALSE(new_integration_password(empty));
  EXPECT_EQ(new_integration_password(given), "p4ss");
  EXPECT_EQ(types::debug_text(absent),
            R"(SaveIntegrationSettingsDTO { enabled: true, base_url: "https://x", username: "u", password: None, )"
            R"(doc_types: ["sale"], start_date: None })");
  EXPECT_EQ(
      types::debug_text(empty),
      R"(SaveIntegrationSettingsDTO { enabled: true, base_url: "https://x", username: "u", password: Some("***"), )"
      R"(doc_types: [], start_date: Some(2025-03-01) })");
  EXPECT_EQ(types::debug_text(given).find("p4ss"), std::string::npos);

  static constexpr ReadCase kSettings[] = {
      {R"({"enabled":true,"base_url":"x","username":"u"})", "missing field `doc_types`"},
  };
  testing::expect_outcomes<SaveIntegrationSettingsDTO>(kSettings);

  EXPECT_EQ(testing::read_outcome<IntegrationPingDTO>(R"(["x","u"])"),
            "invalid length 2, expected struct IntegrationPingDTO with 3 elements");
  EXPECT_EQ(types::debug_text(testing::read_ok<IntegrationPingDTO>(R"(["x","u","secret"])")),
            R"(IntegrationPingDTO { base_url: "x", username: "u", password: Some("***") })");
  EXPECT_EQ(testing::read_outcome<IntegrationOutboxQueryDTO>(R"({"page":-1,"per_page":1})"),
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(testing::read_outcome<IntegrationOutboxQueryDTO>(R"({"page":1})"), "missing field `per_page`");
  auto period = testing::read_ok<IntegrationPeriodDTO>(R"(["2025-03-01","2025-03-31"])");
  EXPECT_FALSE(period.apply);
  EXPECT_EQ(types::debug_text(period), "IntegrationPeriodDTO { from: 2025-03-01, to: 2025-03-31, apply: false }");
  EXPECT_EQ(testing::read_outcome<IntegrationRowIdDTO>(R"({"id":2147483648})"),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(types::debug_text(IntegrationRowIdDTO{5}), "IntegrationRowIdDTO { id: 5 }");
}

}  // namespace
}  // namespace dorvant::records
