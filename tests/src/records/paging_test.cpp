#include "records/paging.hpp"

#include <gtest/gtest.h>

#include "records/filters.hpp"
#include "records/report_records.hpp"
#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

TEST(PagingTest, RequestReading) {
  static constexpr ReadCase kCases[] = {
      {R"({"first":0,"rows":10,"page":2,"sort_field":"DOpen","sort_order":"Desc","filters":{}})", "ok"},
      {R"([0,10,2,"DOpen","Desc",{}])", "ok"},
      {R"([0,10,2,"DOpen","Desc"])", "invalid length 5, expected struct LazyTableStateDTO with 6 elements"},
      {R"([0,10,2,"DOpen","Desc",{},1])", "invalid length 7, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct LazyTableStateDTO"},
      {R"("x")", "invalid type: string \"x\", expected struct LazyTableStateDTO"},
      {R"({"first":0,"rows":10,"page":2,"sort_field":"DOpen","sort_order":"Desc"})", "missing field `filters`"},
      {R"({"first":0,"rows":10,"page":2,"sort_field":"DOpen","sort_order":"Desc","filters":null})",
       "invalid type: null, expected struct ShiftFilter"},
      {R"({})", "missing field `first`"},
      {R"({"first":0,"page":1,"filters":{}})", "missing field `rows`"},
      {R"({"first":0,"rows":10,"page":1,"sort_field":null,"sort_order":"Asc","filters":{}})",
       "invalid type: null, expected string or map"},
      {R"({"first":0,"rows":10,"page":1,"sort_field":"Id","sort_order":"desc","filters":{}})",
       "unknown variant `desc`, expected `Asc` or `Desc`"},
      {R"({"first":0,"rows":10,"page":1,"sort_field":"id","sort_order":"Asc","filters":{}})",
       "unknown variant `id`, expected one of `Id`, `DOpen`, `DClose`, `UserOpenId`, `UserCloseId`"},
      {R"({"first":0,"rows":10.0,"page":1,"sort_field":"Id","sort_order":"Asc","filters":{}})",
       "invalid type: floating point `10.0`, expected usize"},
      {R"({"first":0,"rows":-1,"page":1,"sort_field":"Id","sort_order":"Asc","filters":{}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"first":-1,"rows":1,"page":1,"sort_field":"Id","sort_order":"Asc","filters":{}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"first":0,"rows":1,"page":"1","sort_field":"Id","sort_order":"Asc","filters":{}})",
       "invalid type: string \"1\", expected usize"},
  };
  testing::expect_outcomes<ShiftTableRequest>(kCases);
  auto r = testing::read_ok<ShiftTableRequest>(R"([5,10,2,{"UserCloseId":null},"Desc",{"id":"s-1"}])");
  EXPECT_EQ(r.first, 5u);
  EXPECT_EQ(r.rows, 10u);
  EXPECT_EQ(r.page, 2u);
  EXPECT_EQ(r.sort_field, ShiftColumn::UserCloseId);
  EXPECT_EQ(r.sort_order, SortOrder::Desc);
  EXPECT_EQ(r.filters.id, "s-1");
}

TEST(PagingTest, ProductColumnsHaveNoId) {
  EXPECT_EQ(testing::read_outcome<ProductTableRequest>(
                R"({"first":0,"rows":1,"page":1,"sort_field":"Id","sort_order":"Asc","filters":{}})"),
            "unknown variant `Id`, expected one of `Name`, `Article`, `ProductType`, `Balance`, `CreatedAt`, "
            "`UpdatedAt`");
}

TEST(PagingTest, SortColumnsMapToKnownColumnsOnly) {
  EXPECT_EQ(column_name(OrderColumn::DCreated), "d_created");
  EXPECT_EQ(column_name(OrderColumn::ContractCarId), "contract_car_id");
  EXPECT_EQ(column_name(ShiftColumn::UserCloseId), "user_close_id");
  EXPECT_EQ(column_name(ClientColumn::NameShort), "name_short");
  EXPECT_EQ(column_name(ContractColumn::DEnd), "d_end");
  EXPECT_EQ(column_name(OrderItemColumn::Tax), "tax");
  EXPECT_EQ(column_name(FuelingOrderColumn::PresetAmount), "preset_amount");
  EXPECT_EQ(column_name(ProductColumn::UpdatedAt), "updated_at");
  EXPECT_TRUE(sorts_as_integer(ProductColumn::Article));
  EXPECT_FALSE(sorts_as_integer(ProductColumn::Name));
  EXPECT_EQ(column_name(static_cast<OrderColumn>(99)), "");
}

TEST(PagingTest, PageRules) {
  struct Case {
    std::uint64_t page, rows, count;
    std::uint32_t served, page_count;
    std::uint64_t offset;
  };
  static constexpr Case kCases[] = {
      {0, 10, 25, 1, 3, 0},   // page 0 is page 1
      {1, 10, 25, 1, 3, 0},   //
      {3, 10, 25, 3, 3, 20},  // last, partial page
      {9, 10, 25, 9, 3, 80},  // past the end: counters kept
      {1, 10, 0, 1, 0, 0},    // no rows: no pages
      {2, 5, 10, 2, 2, 5},    // exact division
      {2, 0, 3, 2, 3, 1},     // 0 rows a page: served 1 at a time
  };
  for (const Case& c : kCases) {
    const PageWindow w = page_window(c.page, c.rows);
    EXPECT_EQ(w.page, c.served) << c.page;
    EXPECT_EQ(w.offset, c.offset) << c.page;
    auto reply = make_paged_response<int>(w, c.count, {});
    EXPECT_EQ(reply.page, c.served);
    EXPECT_EQ(reply.count, c.count);
    EXPECT_EQ(reply.limit, c.rows);
    EXPECT_EQ(reply.pageCount, c.page_count) << c.count << "/" << c.rows;
  }
}

TEST(PagingTest, ReplyWrittenWithMetaOnlyWhereDeclared) {
  auto plain = make_paged_response<std::string>(page_window(0, 2), 3, {"a", "b"});
  EXPECT_EQ(types::write_json(plain), R"({"page":1,"count":3,"limit":2,"pageCount":2,"items":["a","b"]})");
  auto empty = make_paged_response<std::string>(page_window(4, 2), 0, {});
  EXPECT_EQ(types::write_json(empty), R"({"page":4,"count":0,"limit":2,"pageCount":0,"items":[]})");
  ItemTotals totals{*Decimal::parse("1.50"), *Decimal::parse("10")};
  auto with_meta = make_paged_response<std::string, ItemTotals>(page_window(1, 10), 0, {}, totals);
  EXPECT_EQ(
      types::write_json(with_meta),
      R"({"page":1,"count":0,"limit":10,"pageCount":0,"items":[],"meta":{"totalVolume":"1.50","totalAmount":"10"}})");
}

}  // namespace
}  // namespace dorvant::records
