/*
 * Checks how a discount travels between its stored row, its record and the request that creates
 * it, and how its product and group links are written and read. The conversion tests need no
 * database: a row goes through discount_from_model, and a request goes through discount_from_dto
 * and then the two helpers that give the stored type and list. The link tests run against a
 * migrated store that each test gets anew, writing inside a transaction and reading the tables
 * back with plain SQL.
 */
#include "repositories/pricing/discount_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "database/statement_exec.hpp"
#include "support/migrated_store.hpp"
#include "support/rows.hpp"

namespace dorvant::repositories {
namespace {

using records::OrderType;
using types::Decimal;

// Every field except the two order type arguments holds a fixed, recognised value, so a test that
// needs an odd text overwrites just that field afterwards. The enum texts must match the enum
// names letter for letter, or the converter falls back to a default.
DiscountRow row_with(std::string order_type, std::optional<std::string> order_types) {
  DiscountRow row;
  row.id = "d1";
  row.name = "Rule";
  row.discount_type = "Card";
  row.discount_bound_type = "Volume";
  row.discount_unit_type = "MoneyPrice";
  row.product_type = "Service";
  row.bound = *Decimal::parse("10.50");
  row.value = *Decimal::parse("0.25");
  row.order_type = std::move(order_type);
  row.order_types = std::move(order_types);
  row.only_above_bound = true;
  row.device_id = "dev";
  row.created_at = "2026-01-01T00:00:00+00:00";
  row.updated_at = "2026-01-02T00:00:00+00:00";
  row.version = 4;
  return row;
}

// The stored list counts only if it is a JSON array that yields at least one channel: Sale,
// SaleDispenser or ContractSaleDispenser. Otherwise the single order type stands in for it. With
// ["sale","Nope","SaleDispenser"] the first two names are dropped, SaleDispenser is left, and the
// row's own Sale is not added.
TEST(DiscountRecords, OrderTypesReadFromTheStoredText) {
  struct Case {
    const char* label;
    const char* order_type;
    std::optional<std::string> stored;
    std::vector<OrderType> expected;
  };
  const std::vector<Case> cases = {
      {"NULL: the single order type", "Sale", std::nullopt, {OrderType::Sale}},
      {"channels normalised",
       "Sale",
       R"(["SaleDispenser","Sale","Sale"])",
       {OrderType::Sale, OrderType::SaleDispenser}},
      {"no channel: the single order type", "Income", R"(["Income"])", {OrderType::Income}},
      {"empty array", "Returns", "[]", {OrderType::Returns}},
      {"not JSON", "Sale", "Sale,SaleDispenser", {OrderType::Sale}},
      {"trailing text refused", "Sale", R"(["SaleDispenser"] x)", {OrderType::Sale}},
      {"white space around allowed", "Sale", " [\"ContractSaleDispenser\"]\n", {OrderType::ContractSaleDispenser}},
      {"no strings", "WriteOff", "[1, true]", {OrderType::WriteOff}},
      {"unknown names ignored", "Sale", R"(["sale","Nope","SaleDispenser"])", {OrderType::SaleDispenser}},
      {"unknown order type reads as Income", "Sales", std::nullopt, {OrderType::Income}},
  };
  for (const auto& c : cases) {
    // All cases share one expectation, so the label is what tells a failure apart.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(discount_from_model(row_with(c.order_type, c.stored)).order_types, c.expected);
  }
}

TEST(DiscountRecords, RowBecomesRecordWithFallbacksForUnknownTexts) {
  const auto d = discount_from_model(row_with("Sale", std::nullopt));
  EXPECT_EQ(d.id, "d1");
  EXPECT_EQ(d.discount_type, records::DiscountType::Card);
  EXPECT_EQ(d.discount_bound_type, records::DiscountBoundType::Volume);
  EXPECT_EQ(d.discount_unit_type, records::DiscountUnitType::MoneyPrice);
  EXPECT_EQ(d.product_type, records::ProductType::Service);
  EXPECT_EQ(d.bound.to_string(), "10.50");
  EXPECT_TRUE(d.only_above_bound);
  EXPECT_EQ(d.version, 4);
  EXPECT_FALSE(d.targets);

  // Near misses take the default too: "card" differs from "Card" only in case and still becomes
  // Price. No text makes the conversion fail.
  auto odd = row_with("Sale", std::nullopt);
  odd.discount_type = "card";
  odd.discount_bound_type = "";
  odd.discount_unit_type = "percent";
  odd.product_type = "Gas";
  const auto fallback = discount_from_model(odd);
  EXPECT_EQ(fallback.discount_type, records::DiscountType::Price);
  EXPECT_EQ(fallback.discount_bound_type, records::DiscountBoundType::Money);
  EXPECT_EQ(fallback.discount_unit_type, records::DiscountUnitType::Percent);
  EXPECT_EQ(fallback.product_type, records::ProductType::FuelLiquid);
  // Percent is also the default unit, so the fallback above could pass for a match that ignores
  // case. The parse error shows that "percent" itself is refused.
  EXPECT_EQ(types::parse_enum_text<records::DiscountUnitType>("percent").error(), "Invalid DiscountUnitType: percent");

  // A missing product type stays missing; the FuelLiquid default is for texts that are present but
  // unknown.
  odd.product_type.reset();
  EXPECT_FALSE(discount_from_model(odd).product_type);
}

// One request feeds three results: the list in the record, the single type text and the JSON list.
// With Income alone the list to store is NULL while the record still holds Income, which agrees
// with the reading side, where NULL means the single order type.
TEST(DiscountRecords, SavedOrderTypesAndPrimaryType) {
  struct Case {
    const char* label;
    std::optional<std::vector<OrderType>> sent;
    OrderType order_type;
    const char* stored_type;
    // No value here means the column is to be NULL, not an empty array.
    std::optional<std::string> stored_list;
    std::vector<OrderType> record_list;
  };
  const std::vector<Case> cases = {
      {"duplicates collapse, fixed order",
       std::vector{OrderType::SaleDispenser, OrderType::Sale, OrderType::Sale},
       OrderType::Sale,
       "Sale",
       R"(["Sale","SaleDispenser"])",
       {OrderType::Sale, OrderType::SaleDispenser}},
      {"the first channel becomes the order type",
       std::vector{OrderType::SaleDispenser},
       OrderType::Sale,
       "SaleDispenser",
       R"(["SaleDispenser"])",
       {OrderType::SaleDispenser}},
      {"absent list: the order type",
       std::nullopt,
       OrderType::ContractSaleDispenser,
       "ContractSaleDispenser",
       R"(["ContractSaleDispenser"])",
       {OrderType::ContractSaleDispenser}},
      {"no channel: NULL",
       std::vector{OrderType::Income},
       OrderType::Income,
       "Income",
       std::nullopt,
       {OrderType::Income}},
      {"channels win over other types",
       std::vector{OrderType::Returns, OrderType::ContractSaleDispenser},
       OrderType::Returns,
       "ContractSaleDispenser",
       R"(["ContractSaleDispenser"])",
       {OrderType::ContractSaleDispenser}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    records::DiscountDTO dto;
    dto.name = "x";
    dto.order_type = c.order_type;
    dto.order_types = c.sent;
    const auto record = discount_from_dto(dto, "dev-1");
    EXPECT_EQ(record.order_types, c.record_list);
    EXPECT_EQ(types::enum_name(discount_primary_order_type(record)), c.stored_type);
    EXPECT_EQ(discount_order_types_json(record.order_types), c.stored_list);
    EXPECT_EQ(record.device_id, "dev-1");
    EXPECT_EQ(record.version, 0);
    EXPECT_FALSE(record.only_above_bound);
  }
}

class DiscountLinksTest : public ::testing::Test {
 protected:
  // Rows come back in insertion order, not sorted by id, so an expected {"p1", "p2"} also proves
  // that the ids were sorted before they were inserted. The names are pasted into the SQL, so pass
  // literals.
  std::vector<std::string> links(const std::string& table, const std::string& column) {
    return station_.column("SELECT " + column + " FROM " + table + " WHERE discount_id = 'd1' ORDER BY rowid");
  }
  dorvant::testing::MigratedStore station_;
};

// An absent list and an empty one mean different things: absent leaves the stored links alone,
// empty deletes them. The steps build on each other, as g1 from the first call is what the later
// calls must leave in place.
TEST_F(DiscountLinksTest, ListsGivenReplaceTheLinksAbsentListsKeepThem) {
  using Ids = std::optional<std::vector<std::string>>;
  const auto apply = [&](Ids products, Ids groups) {
    return station_.store().in_transaction(
        [&](SQLite::Database& tx) { return apply_discount_links(tx, "d1", products, groups); });
  };
  ASSERT_TRUE(apply(Ids({"p2", "p1", "p2"}), Ids({"g1"})));
  EXPECT_EQ(links("discount_to_product", "product_id"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(links("discount_to_group", "group_id"), (std::vector<std::string>{"g1"}));

  // The vector is spelled out so that the optional holds an empty list instead of being empty
  // itself.
  ASSERT_TRUE(apply(Ids(std::vector<std::string>{}), std::nullopt));
  EXPECT_TRUE(links("discount_to_product", "product_id").empty());
  EXPECT_EQ(links("discount_to_group", "group_id"), (std::vector<std::string>{"g1"}));

  // A failing statement rolls the whole rewrite back.
  station_.exec("CREATE TRIGGER refuse_groups BEFORE INSERT ON discount_to_group BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The product list was valid, yet p9 must not remain once g2 is refused: both link tables change
  // together or not at all.
  ASSERT_FALSE(apply(Ids({"p9"}), Ids({"g2"})));
  EXPECT_TRUE(links("discount_to_product", "product_id").empty());
  EXPECT_EQ(links("discount_to_group", "group_id"), (std::vector<std::string>{"g1"}));
}

// Links go in out of order, b, a, c for d1 and g2, g1 for d2, so the sorted result can't come from
// insertion order. A discount with links of one kind gets an empty list for the other.
TEST_F(DiscountLinksTest, TargetsOfEveryDiscountSorted) {
  namespace rows = dorvant::testing::rows;
  for (const auto& [discount, product] : {std::pair{"d1", "b"}, {"d1", "a"}, {"d1", "c"}, {"d2", "z"}})
    rows::discount_link(discount, product).insert(station_.store());
  for (const char* group : {"g2", "g1"}) rows::discount_group_link("d2", group).insert(station_.store());
  auto lease = station_.store().acquire();
  const auto targets = load_all_discount_targets(database::Conn(lease->db()));
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->at("d1").product_ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(targets->at("d1").group_ids.empty());
  EXPECT_EQ(targets->at("d2").group_ids, (std::vector<std::string>{"g1", "g2"}));
}

}  // namespace
}  // namespace dorvant::repositories
