/*
 * Checks how catalogue records are read from JSON and written back. A table of ReadCase pairs an
 * input with "ok" or with the exact error text, and expect_outcomes runs it for one record type;
 * read_outcome gives that text for a single input and read_ok the record itself. Written records
 * are compared as whole strings, so field order, nulls and the form of numbers are all fixed by
 * these tests.
 */
#include "records/catalogue_records.hpp"

#include <gtest/gtest.h>

#include "record_cases.hpp"

namespace dorvant::records {
namespace {

using testing::ReadCase;

TEST(CatalogueRecordsTest, Identifiers) {
  // A record may come as an object, matched by name, or as an array, matched by position. Unknown
  // keys are skipped with all they contain, and an empty id passes, since reading checks the type
  // and not the content.
  static constexpr ReadCase kId[] = {
      {R"(["x"])", "ok"},
      {R"({"id":"x","extra":{"a":[1]}})", "ok"},
      {R"({"id":""})", "ok"},
      {R"([])", "invalid length 0, expected struct IdDTO with 1 element"},
      {R"({})", "missing field `id`"},
  };
  testing::expect_outcomes<IdDTO>(kId);
  EXPECT_EQ(types::debug_text(testing::read_ok<IdDTO>(R"(["x"])")), R"(IdDTO { id: "x" })");

  // An optional field may be left out of an object but not out of an array: [null] holds its place
  // and passes, [] is too short.
  static constexpr ReadCase kOption[] = {
      {R"({})", "ok"},
      {R"({"id":null})", "ok"},
      {R"([null])", "ok"},
      {R"([])", "invalid length 0, expected struct OptionIdDTO with 1 element"},
  };
  testing::expect_outcomes<OptionIdDTO>(kOption);
  EXPECT_EQ(types::debug_text(OptionIdDTO{}), "OptionIdDTO { id: None }");

  // With several fields absent the error names the first in field order, so {} complains of id and
  // says nothing of include_nested.
  static constexpr ReadCase kInclude[] = {
      {R"({"id":"c","include_nested":true})", "ok"},
      {R"({"id":"c"})", "missing field `include_nested`"},
      {R"({})", "missing field `id`"},
      {R"(["c"])", "invalid length 1, expected struct IdWithIncludeDTO with 2 elements"},
  };
  testing::expect_outcomes<IdWithIncludeDTO>(kInclude);
}

TEST(CatalogueRecordsTest, CatalogueArguments) {
  // discount_ids has to be given even when it is empty. GroupDTO has six elements, yet an object
  // with these three passes, so the other three are optional in that form.
  static constexpr ReadCase kGroup[] = {
      {R"({"group_type":"Product","name":"g","discount_ids":[]})", "ok"},
      {R"({"group_type":"Product","name":"g"})", "missing field `discount_ids`"},
      {R"({"group_type":"Product","discount_ids":[]})", "missing field `name`"},
  };
  testing::expect_outcomes<GroupDTO>(kGroup);
  EXPECT_EQ(testing::read_outcome<GroupDTO>("[]"), "invalid length 0, expected struct GroupDTO with 6 elements");

  // A date without a time is not enough for d_begin, and a rate takes a point but no comma. Each
  // failing row differs from the first in one value, which ties the message to that field.
  static constexpr ReadCase kTax[] = {
      {R"({"name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2025-01-01T00:00:00Z","order_type":"Sale"})",
       "ok"},
      {R"({"name":"VAT","short_name":"V","rate":"12","is_inclusive":true,"d_begin":"2025-01-01","order_type":"Sale"})",
       "premature end of input"},
      {R"({"name":"VAT","short_name":"V","rate":"12,5","is_inclusive":true,"d_begin":"2025-01-01T00:00:00Z","order_type":"Sale"})",
       "invalid value: string \"12,5\", expected a Decimal type representing a fixed-point number"},
  };
  testing::expect_outcomes<TaxDTO>(kTax);
  auto tax = testing::read_ok<TaxDTO>(
      R"({"name":"VAT","short_name":"V","rate":"1.25e1","is_inclusive":false,"d_begin":"2025-03-01T00:00:00+05:00","order_type":"Returns"})");
  // The exponent is worked out on reading: 1.25e1 becomes 12.5.
  EXPECT_EQ(tax.rate.to_string(), "12.5");
  // Times are converted to UTC and the offset is dropped: midnight of 1 March at +05:00 is 19:00
  // on 28 February.
  EXPECT_EQ(types::write_json(tax.d_begin), R"("2025-02-28T19:00:00Z")");

  // A number is not turned into text, so an article made of digits still has to be quoted.
  EXPECT_EQ(
      testing::read_outcome<ProductInputDTO>(
          R"({"name":"n","short_name":"s","product_type":"Product","bar_code":"","article":1001,"discount_ids":[],"tax_ids":[],"image_paths":[]})"),
      "invalid type: integer `1001`, expected a string");
  EXPECT_EQ(
      testing::read_outcome<ProductInputDTO>(
          R"({"name":"n","short_name":"s","product_type":"Product","bar_code":"","article":"","discount_ids":[],"tax_ids":[]})"),
      "missing field `image_paths`");
  EXPECT_EQ(testing::read_outcome<UnitDTO>(R"({"name":"kg","short_name":"kg","id":null})"), "ok");
  // The null is accepted as the first element; it is the absent second one that makes the array
  // too short.
  EXPECT_EQ(testing::read_outcome<MarkDTO>("[null]"), "invalid length 1, expected struct MarkDTO with 2 elements");
  // A decimal may also be given as a plain JSON number, here 12 without quotes.
  EXPECT_EQ(testing::read_outcome<PriceDTO>(
                R"({"product_id":"p","start_time":"2025-03-01T00:00:00Z","value":12,"price_type":"Income"})"),
            "ok");
  EXPECT_EQ(testing::read_outcome<CopyProductImageDTO>(R"({"product_id":"p"})"), "missing field `source_path`");
  EXPECT_EQ(testing::read_outcome<DeleteProductImageDTO>(R"(["a.png"])"), "ok");
  EXPECT_EQ(testing::read_outcome<ResolveProductImageDTO>(R"({})"), "missing field `image_path`");

  auto price = testing::read_ok<PriceEntity>(
      R"({"product_id":"p","start_time":"2025-03-01T00:00:00Z","value":"99.90","price_type":"Sale","device_id":"d","created_at":"","updated_at":"","version":1})");
  // An id that is absent from the input is read as an empty optional, not as an error or an empty
  // string.
  EXPECT_FALSE(price.id);
  EXPECT_EQ(testing::read_outcome<PriceEntity>("[]"), "invalid length 0, expected struct PriceEntity with 10 elements");
}

TEST(CatalogueRecordsTest, DiscountArguments) {
  // The variant name is matched with its case, so percent fails where Percent passes. The length
  // in an error counts the elements got through before one was found lacking: the row of ten
  // reports 11, since the eleventh may be left off and the twelfth may not, and the row of twelve
  // reports 12.
  static constexpr ReadCase kCases[] = {
      {R"({"name":"d","discount_type":"Card","discount_bound_type":"Money","discount_unit_type":"Percent","bound":0,"value":5,"order_type":"Sale"})",
       "ok"},
      {R"({"name":"d","discount_type":"Card","discount_bound_type":"Money","discount_unit_type":"percent","bound":0,"value":5,"order_type":"Sale"})",
       "unknown variant `percent`, expected one of `Percent`, `MoneySum`, `MoneyPrice`, `Count`"},
      {R"([null,"d","Card","Money","Percent",null,"0","5","Sale",null])",
       "invalid length 11, expected struct DiscountDTO with 13 elements"},
      {R"([null,"d","Card","Money","Percent",null,"0","5","Sale",null,null,null])",
       "invalid length 12, expected struct DiscountDTO with 13 elements"},
      {R"([null,"d","Card","Money","Percent",null,"0","5","Sale",null,null,null,null])", "ok"},
  };
  testing::expect_outcomes<DiscountDTO>(kCases);
  // {"Card":null} is the object form of a variant without data and is read like the plain string
  // "Card".
  auto d = testing::read_ok<DiscountDTO>(
      R"({"name":"d","discount_type":{"Card":null},"discount_bound_type":"Volume","discount_unit_type":"Count","bound":"10","value":"1","order_type":"Sale","order_types":["Sale","Returns"],"product_ids":[]})");
  EXPECT_EQ(d.order_types, (std::vector<OrderType>{OrderType::Sale, OrderType::Returns}));
  EXPECT_FALSE(d.only_above_bound);
  // An empty list and an absent one stay apart: product_ids was given as [] and is set, group_ids
  // was not given and is unset.
  EXPECT_TRUE(d.product_ids && d.product_ids->empty());
  EXPECT_FALSE(d.group_ids);
  // An error inside the nested discount comes out unchanged, without naming the outer field.
  EXPECT_EQ(
      testing::read_outcome<DiscountPreviewDTO>(
          R"({"discount":{"discount_type":"Card","discount_bound_type":"Money","discount_unit_type":"Percent","bound":0,"value":5,"order_type":"Sale"},"product_id":"p","count":1})"),
      "missing field `name`");
  // The two forms can be mixed: the outer record is an object while its discount is an array by
  // position.
  EXPECT_EQ(
      testing::read_outcome<DiscountPreviewDTO>(
          R"({"discount":[null,"d","Card","Money","Percent",null,"0","5","Sale",null,null,null,null],"product_id":"p","count":1})"),
      "ok");
}

TEST(CatalogueRecordsTest, NamedRefsPickedFromServerList) {
  // An entry needs both id and name as strings. The others have a numeric id, no id, no object at
  // all and a null name; they are passed over without failing the list.
  auto list =
      types::parse_json(R"([{"id":"c1","name":"A"},{"id":7,"name":"B"},{"name":"C"},"x",{"id":"c4","name":null}])");
  ASSERT_TRUE(list);
  auto refs = pick_named_refs(*list);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(types::write_json(refs), R"([{"id":"c1","name":"A"}])");
  // A default Json is no list, and the answer is an empty result instead of an error.
  EXPECT_TRUE(pick_named_refs(types::Json()).empty());
}

TEST(CatalogueRecordsTest, EntitiesWritten) {
  ProductEntity p;
  p.id = "p-1";
  p.name = "Cola";
  p.short_name = "C";
  p.bar_code = "478";
  p.article = "10";
  // Product amounts are written as JSON numbers with a fraction: 1500 becomes 1500.0 and 12.50
  // loses its last zero. Fields not set here show their defaults, such as version 1 and empty
  // lists.
  p.balance = *Decimal::parse("1500");
  p.sale_price = *Decimal::parse("12.50");
  p.device_id = "d";
  EXPECT_EQ(types::write_json(p),
            R"({"id":"p-1","name":"Cola","short_name":"C","product_type":"Product","unit":null,"bar_code":"478",)"
            R"("article":"10","balance":1500.0,"group":null,"device_id":"d","prices":[],"discounts":[],"taxes":[],)"
            R"("sale_price":12.5,"income_price":0.0,"outcome_price":0.0,"created_at":"","updated_at":"",)"
            R"("deleted_at":null,"version":1,"image_paths":[]})");

  TaxEntity t;
  // Unlike the product amounts, a tax rate is written as a string and keeps its digits, so 12.00
  // stays "12.00".
  t.rate = *Decimal::parse("12.00");
  // 1735689600 seconds after the Unix epoch is the start of 2025 in UTC. A whole second is written
  // without a fraction.
  t.d_begin = *UtcTime::from_unix(1735689600);
  EXPECT_EQ(
      types::write_json(t),
      R"({"id":null,"name":"","short_name":"","rate":"12.00","is_inclusive":false,"d_begin":"2025-01-01T00:00:00Z",)"
      R"("order_type":"Sale","device_id":"","created_at":"","updated_at":"","deleted_at":null,"version":1})");

  PriceEntity price;
  price.value = *Decimal::parse("99.90");
  // The second argument is in nanoseconds: 1'000'000 of them are one millisecond, written as .001.
  price.start_time = *UtcTime::from_unix(1735689600, 1'000'000);
  EXPECT_EQ(types::write_json(price),
            R"({"id":null,"product_id":"","start_time":"2025-01-01T00:00:00.001Z","value":99.9,"price_type":"Sale",)"
            R"("device_id":"","created_at":"","updated_at":"","deleted_at":null,"version":1})");

  DiscountEntity d;
  // A discount's bound is a string like the tax rate, while a price value above is a number; the
  // form belongs to the field, not to the decimal type.
  d.bound = *Decimal::parse("10.0");
  // Once targets is set, both of its lists are written, the empty one as [].
  d.targets = DiscountTargets{{"p-1"}, {}};
  GroupEntity g;
  // The values are given by position in the order the fields are declared, which is also the order
  // they are written in. Swapping two strings would still compile.
  g.mark = MarkEntity{"m-1", "Drinks", "d", "c", "u", std::nullopt, 2};
  g.discounts.push_back(d);
  EXPECT_EQ(types::write_json(g),
            R"({"id":null,"group_type":"No","mark":{"id":"m-1","name":"Drinks","device_id":"d","created_at":"c",)"
            R"("updated_at":"u","deleted_at":null,"version":2},"name":"","parent_id":null,"device_id":"",)"
            R"("discounts":[{"id":null,"name":"","discount_type":"Price","discount_bound_type":"Money",)"
            R"("discount_unit_type":"Percent","product_type":null,"bound":"10.0","value":"0","order_type":"Sale",)"
            R"("order_types":[],"only_above_bound":false,"targets":{"product_ids":["p-1"],"group_ids":[]},)"
            R"("device_id":"","created_at":"","updated_at":"","deleted_at":null,"version":1}],"created_at":"",)"
            R"("updated_at":"","deleted_at":null,"version":1})");
  // A set deleted_at is written as its text, where the unset one above gives null.
  EXPECT_EQ(types::write_json(UnitEntity{"u-1", "Litre", "l", "d", "c", "u", "x", 4}),
            R"({"id":"u-1","name":"Litre","short_name":"l","device_id":"d","created_at":"c","updated_at":"u",)"
            R"("deleted_at":"x","version":4})");
}

}  // namespace
}  // namespace dorvant::records
