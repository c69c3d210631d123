#include "records/filters.hpp"

#include <gtest/gtest.h>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

UtcTime at(std::int64_t unix_seconds) { return *UtcTime::from_unix(unix_seconds); }

TEST(FiltersTest, EmptyObjectReadsForEveryTable) {
  EXPECT_EQ(testing::read_outcome<ShiftFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<OrderFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<ClientFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<ContractFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<OrderItemFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<FuelingOrderFilter>("{}"), "ok");
  EXPECT_EQ(testing::read_outcome<ProductFilter>("{}"), "ok");
}

TEST(FiltersTest, DateRange) {
  static constexpr ReadCase kCases[] = {
      {R"({"d_open":["2025-03-01T05:00:00+05:00","2025-03-02T00:00:00Z"]})", "ok"},
      {R"({"d_open":["2025-03-02T00:00:00Z","2025-03-01T00:00:00Z"]})", "ok"},  // start after end
      {R"({"d_open":null})", "ok"},
      // keys are visited in byte order: d_open before id
      {R"({"id":5,"d_open":"x"})", "invalid type: string \"x\", expected a tuple of size 2"},
  };
  testing::expect_outcomes<ShiftFilter>(kCases);
  auto f = testing::read_ok<ShiftFilter>(R"({"d_close":["2025-03-01T05:00:00+05:00","2025-03-01T10:00:00Z"]})");
  ASSERT_TRUE(f.d_close);
  EXPECT_EQ(f.d_close->from, at(1740787200));  // 2025-03-01T00:00:00Z
  EXPECT_EQ(f.d_close->to, at(1740787200 + 36000));
  auto z = testing::read_ok<ShiftFilter>(R"({"d_close":["2025-03-01T00:00:00Z","2025-03-01T10:00:00Z"]})");
  EXPECT_EQ(f.d_close, z.d_close);
}

TEST(FiltersTest, ArrayForms) {
  EXPECT_EQ(testing::read_outcome<OrderFilter>(R"([null,null,null,"Sale",null])"), "ok");
  EXPECT_EQ(testing::read_outcome<OrderFilter>(R"([null,null,null,null])"),
            "invalid length 4, expected struct OrderFilter with 6 elements");
  EXPECT_EQ(testing::read_outcome<OrderItemFilter>(
                R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null])"),
            "invalid length 14, expected struct OrderItemFilter with 15 elements");
  EXPECT_EQ(testing::read_outcome<ShiftFilter>("[null,null,null,null]"),
            "invalid length 4, expected struct ShiftFilter with 5 elements");
  EXPECT_EQ(testing::read_outcome<ClientFilter>("[]"),
            "invalid length 0, expected struct ClientFilter with 8 elements");
  EXPECT_EQ(testing::read_outcome<ContractFilter>("[]"),
            "invalid length 0, expected struct ContractFilter with 8 elements");
  EXPECT_EQ(testing::read_outcome<FuelingOrderFilter>("[]"),
            "invalid length 0, expected struct FuelingOrderFilter with 8 elements");
  EXPECT_EQ(testing::read_outcome<ProductFilter>("[]"),
            "invalid length 0, expected struct ProductFilter with 5 elements");
  auto o = testing::read_ok<OrderFilter>(R"(["o-1",null,null,"Returns",null])");
  EXPECT_EQ(o.id, "o-1");
  EXPECT_EQ(o.order_type, OrderType::Returns);
  EXPECT_FALSE(o.include_deleted);
}

TEST(FiltersTest, MemberKinds) {
  static constexpr ReadCase kItem[] = {
      {R"({"min_price":"12.50","has_fueling_order":true})", "ok"},
  };
  testing::expect_outcomes<OrderItemFilter>(kItem);
  auto item = testing::read_ok<OrderItemFilter>(R"({"min_price":"12.50","max_price":12.5})");
  EXPECT_EQ(item.min_price->to_string(), "12.50");
  EXPECT_EQ(item.max_price->to_string(), "12.5");

  EXPECT_EQ(testing::read_outcome<ContractFilter>(R"({"status":"Closed"})"),
            "unknown variant `Closed`, expected `Draft` or `Active`");
  auto p = testing::read_ok<ProductFilter>(R"({"product_type":"Service","activeDateFrom":"not a date"})");
  EXPECT_FALSE(p.productType);
  EXPECT_EQ(p.activeDateFrom, "not a date");
  EXPECT_EQ(testing::read_ok<ProductFilter>(R"({"productType":"Service"})").productType, ProductType::Service);
}

TEST(FiltersTest, ReportRequests) {
  static constexpr ReadCase kPaged[] = {
      {R"({"date_from":"","date_to":"x","page":1,"rows":20,"sort_field":"cost","sort_dir":""})", "ok"},
      {R"({"date_from":"a","date_to":"b","page":1,"rows":20,"sort_dir":"asc"})", "missing field `sort_field`"},
  };
  testing::expect_outcomes<OrderItemDetailPagedFilter>(kPaged);
  auto paged = testing::read_ok<OrderItemDetailPagedFilter>(
      R"({"date_from":"a","date_to":"b","page":1,"rows":20,"sort_field":"c","sort_dir":"asc","order_type":"Anything","nozzle_id":null})");
  EXPECT_EQ(paged.order_type, "Anything");
  EXPECT_FALSE(paged.nozzle_id);
  EXPECT_FALSE(paged.search);

  EXPECT_EQ(testing::read_outcome<FuelingOrderDetailPagedFilter>(R"(["a","b",1,2,"asc","t",null])"), "ok");
  EXPECT_EQ(testing::read_outcome<FuelingOrderDetailPagedFilter>(R"(["a","b",1,2,"asc","t"])"),
            "invalid length 6, expected struct FuelingOrderDetailPagedFilter with 7 elements");
  EXPECT_EQ(testing::read_ok<FuelingOrderDetailPagedFilter>(R"(["a","b",1,2,"asc","t",null])").tank_id, "t");

  static constexpr ReadCase kTotals[] = {
      {R"({})", "ok"},
      {R"({"start_date":null,"end_date":null})", "ok"},
      {R"({"start_date":"2025-03-01T00:00:00Z"})", "ok"},
  };
  testing::expect_outcomes<SummaryTotalsParams>(kTotals);
  EXPECT_EQ(testing::read_ok<SummaryTotalsParams>(R"({"start_date":"2025-03-01T10:00:00+05:00"})").start_date,
            at(1740787200 + 5 * 3600));

  EXPECT_EQ(testing::read_outcome<ProductMovementFilter>(R"({"date_from":"a","dateTo":"b"})"),
            "missing field `dateFrom`");
  EXPECT_EQ(testing::read_outcome<ProductHistoryFilter>(R"({"product_id":"p","dateFrom":"a","dateTo":"b"})"),
            "missing field `productId`");
  EXPECT_EQ(testing::read_outcome<ClientReportFilter>(R"(["2025-03-01","2025-03-31"])"), "ok");
  EXPECT_EQ(testing::read_outcome<TaxReportFilter>(R"({"dateFrom":"a"})"), "missing field `dateTo`");
  EXPECT_EQ(testing::read_outcome<CategoryReportFilter>(R"({})"), "missing field `dateFrom`");
  EXPECT_EQ(testing::read_outcome<OrderItemDetailFilter>(R"({"date_from":"a","date_to":"b","clientId":{}})"), "ok");
}

}  // namespace
}  // namespace dorvant::records
