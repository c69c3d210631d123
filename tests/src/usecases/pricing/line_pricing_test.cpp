/*
 * Checks the pricing of an order line: its unit price, its tax rows, its discount and its final
 * cost. compute_line_taxes and unit_price_for are tested alone first, then through
 * build_order_line, which fills a new line from a product. recalc_order_line is run after the
 * caller changes the price or count and derives the other amounts again from the product held in
 * the line. The tax calculation prints to stdout, so the tests capture that output; a capture has
 * to be ended before the next begins, as GoogleTest allows one at a time.
 */
#include "support/decimal_text.hpp"
#include "usecases/pricing/line_pricing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvant::usecases {
namespace {

using namespace records;
using types::Decimal;

using dorvant::testing::dec;

// The type defaults to Sale, so a tax made without one applies to Sale lines and not to
// SaleDispenser lines.
TaxEntity tax(const char* short_name, const char* rate, bool inclusive, OrderType type = OrderType::Sale) {
  TaxEntity t;
  t.name = std::string("Tax ") + short_name;
  t.short_name = short_name;
  t.rate = dec(rate);
  t.is_inclusive = inclusive;
  t.order_type = type;
  return t;
}

// The three prices differ so that a test can tell which one a given order type picked.
ProductEntity product(std::vector<TaxEntity> taxes) {
  ProductEntity p;
  p.id = "p1";
  p.name = "AI-92";
  p.sale_price = dec("12.50");
  p.income_price = dec("9.00");
  p.outcome_price = dec("11.00");
  p.taxes = std::move(taxes);
  return p;
}

// The bound is left at its default, and the discount applies to Sale lines only.
DiscountEntity percent_discount(const char* name, const char* value) {
  DiscountEntity d;
  d.id = name;
  d.name = name;
  d.discount_bound_type = DiscountBoundType::Money;
  d.discount_unit_type = DiscountUnitType::Percent;
  d.value = dec(value);
  d.order_types = {OrderType::Sale};
  return d;
}

// total sums all tax rows, while exclusive sums only the taxes that come on top of the price.
struct TaxCase {
  const char* label;
  std::vector<TaxEntity> taxes;
  const char* count;
  const char* price;
  std::vector<std::string> values;  // the tax rows' values, in order
  const char* total;
  const char* exclusive;
};

// An inclusive tax is taken out of the amount and an exclusive one is added to it. For 125.00, 12
// % inclusive is 125 × 12 / 112 = 13.39 and 1.5 % exclusive is 1.875, rounded to 1.88, so the
// total is 15.27.
TEST(LinePricing, TaxesOfTheOrderTypeRoundedHalfEven) {
  // Inclusive taxes are split off together: 115 with 10 % and 5 % is divided by 1.15, leaving a
  // net of 100 and taxes of 10.00 and 5.00. Each row is rounded by itself, and a row that would
  // not be positive is left out.
  const std::vector<TaxCase> cases = {
      {"inclusive and exclusive",
       {tax("VAT", "12", true), tax("FEE", "1.5", false)},
       "10",
       "12.50",
       {"13.39", "1.88"},
       "15.27",
       "1.88"},
      {"two inclusive share one divisor",
       {tax("A", "10", true), tax("B", "5", true)},
       "1",
       "115",
       {"10.00", "5.00"},
       "15.00",
       "0"},
      {"1.875 rounds up to the even digit", {tax("X", "1.5", false)}, "10", "12.50", {"1.88"}, "1.88", "1.88"},
      {"1.865 rounds down to the even digit", {tax("X", "1", false)}, "1", "186.50", {"1.86"}, "1.86", "1.86"},
      {"another order type's tax is skipped",
       {tax("R", "12", true, OrderType::Returns), tax("S", "2", false)},
       "10",
       "12.50",
       {"2.50"},
       "2.50",
       "2.50"},
      {"rate 0 gives no row", {tax("Z", "0", false)}, "10", "12.50", {}, "0", "0"},
      {"count 0 gives no row", {tax("VAT", "12", true)}, "0", "12.50", {}, "0", "0"},
      {"a negative amount gives no row", {tax("VAT", "12", true), tax("FEE", "1", false)}, "-2", "12.50", {}, "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto p = product(c.taxes);
    ::testing::internal::CaptureStdout();
    const auto taxes = compute_line_taxes(p, dec(c.count), dec(c.price), OrderType::Sale);
    ::testing::internal::GetCapturedStdout();
    std::vector<Decimal> values, expected;
    for (const auto& row : taxes.rows) values.push_back(row.value);
    for (const auto& v : c.values) expected.push_back(dec(v.c_str()));
    // Comparing whole vectors checks the number and the order of the rows as well as their values.
    EXPECT_EQ(values, expected);
    EXPECT_EQ(taxes.total, dec(c.total));
    EXPECT_EQ(taxes.exclusive, dec(c.exclusive));
  }
}

TEST(LinePricing, TaxRowsCarryShortNameAndRateAndTheCalculationIsPrinted) {
  const auto p = product({tax("VAT", "12", true)});
  ::testing::internal::CaptureStdout();
  // The line is printed even though no tax matches the order type.
  const auto taxes = compute_line_taxes(p, dec("10"), dec("12.50"), OrderType::SaleDispenser);
  const auto printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Calculating taxes for product: AI-92, count: 10, price: 12.50, order_type: SaleDispenser\n");
  EXPECT_TRUE(taxes.rows.empty());  // the tax is a Sale tax

  ::testing::internal::CaptureStdout();
  const auto sale = compute_line_taxes(p, dec("10"), dec("12.50"), OrderType::Sale);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(sale.rows.size(), 1u);
  EXPECT_EQ(sale.rows[0].name, "VAT");
  EXPECT_EQ(sale.rows[0].rate, dec("12"));
  // The row comes back with no id and no order item set.
  EXPECT_EQ(sale.rows[0].order_item_id, "");
  EXPECT_FALSE(sale.rows[0].id);
}

// Income and write-off take the income price, outcome has its own, and the others, returns
// included, take the sale price.
TEST(LinePricing, UnitPriceFollowsTheOrderType) {
  const auto p = product({});
  const std::vector<std::pair<OrderType, const char*>> cases = {
      {OrderType::Income, "9.00"},
      {OrderType::Outcome, "11.00"},
      {OrderType::Sale, "12.50"},
      {OrderType::SaleDispenser, "12.50"},
      {OrderType::ContractSaleDispenser, "12.50"},
      {OrderType::Returns, "12.50"},
      {OrderType::WriteOff, "9.00"},
  };
  for (const auto& [type, price] : cases) {
    SCOPED_TRACE(std::string(types::enum_name(type)));
    // Compared as text, so the two decimals of the stored price must survive too.
    EXPECT_EQ(unit_price_for(p, type).to_string(), price);
  }
}

TEST(LinePricing, BuildThenRecalculateAfterCountAndPriceChanges) {
  auto p = product({tax("VAT", "12", true), tax("FEE", "1.5", false)});
  ::testing::internal::CaptureStdout();
  auto line = build_order_line(p, std::nullopt, dec("10"), "order-1", OrderType::Sale);
  EXPECT_EQ(line.order_id, "order-1");
  EXPECT_FALSE(line.id);
  EXPECT_FALSE(line.fueling_order);
  ASSERT_TRUE(line.product);
  EXPECT_EQ(line.price, dec("12.50"));
  EXPECT_EQ(line.base_price, dec("12.50"));
  // The tax shown is 13.39 + 1.88, but only the exclusive 1.88 is added to the cost: 125.00 + 1.88
  // = 126.88.
  EXPECT_EQ(line.tax, dec("15.27"));
  EXPECT_EQ(line.discount, dec("0"));
  EXPECT_EQ(line.cost, dec("126.88"));
  EXPECT_TRUE(line.discounts.empty());

  // The caller replaces the price: taxes follow it, the catalogue price stays in base_price.
  line.price = dec("10.00");
  // Only the price changed, so the amount is now 10 × 10.00 = 100.00 and the cost is 100.00 +
  // 1.50.
  recalc_order_line(line, OrderType::Sale);
  EXPECT_EQ(line.base_price, dec("12.50"));
  EXPECT_EQ(line.tax, dec("12.21"));  // 100 × 12 / 112 = 10.714… → 10.71, plus 100 × 1.5 % = 1.50
  EXPECT_EQ(line.cost, dec("101.50"));

  // A count that grows brings the product's discount in; cost = amount + exclusive − discount.
  line.product->discounts.push_back(percent_discount("Five", "5"));
  line.count = dec("20");
  recalc_order_line(line, OrderType::Sale);
  // Five percent of 20 × 10.00. The discount is worked out on the replaced price, not on
  // base_price.
  EXPECT_EQ(line.discount, dec("10.00"));
  ASSERT_EQ(line.discounts.size(), 1u);
  EXPECT_EQ(line.discounts[0].name, "Five");
  EXPECT_EQ(line.cost, dec("193.00"));  // 200 + 3.00 − 10.00
  // The line has been priced three times by now; the rows are replaced on each pass, otherwise
  // there would be six.
  EXPECT_EQ(line.taxes.size(), 2u);

  // A fuel line starts at count 0: nothing to tax or discount.
  records::FuelingOrderEntity pour;
  pour.nozzle_id = "n1";
  // The product is taken from the line above, so it now carries a discount as well as its two
  // taxes.
  const auto fuel = build_order_line(*line.product, pour, dec("0"), "order-2", OrderType::SaleDispenser);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fuel.fueling_order);
  EXPECT_TRUE(fuel.taxes.empty());
  EXPECT_TRUE(fuel.discounts.empty());
  EXPECT_EQ(fuel.tax, dec("0"));
  EXPECT_EQ(fuel.cost, dec("0"));
}

TEST(LinePricing, EdgeLinesKeepTheirRules) {
  ::testing::internal::CaptureStdout();
  // Only inclusive taxes: the tax is reported, the cost is count × price.
  auto inclusive = build_order_line(product({tax("VAT", "12", true)}), std::nullopt, dec("10"), "o", OrderType::Sale);
  // 125 × 12 / 112 is already inside the price, so it is reported without raising the cost.
  EXPECT_EQ(inclusive.tax, dec("13.39"));
  EXPECT_EQ(inclusive.cost, dec("125.00"));

  // A negative count: no tax rows, no discount, cost = count × price.
  auto p = product({tax("VAT", "12", true), tax("FEE", "1", false)});
  p.discounts.push_back(percent_discount("Any", "5"));
  auto negative = build_order_line(p, std::nullopt, dec("-2"), "o", OrderType::Sale);
  EXPECT_TRUE(negative.taxes.empty());
  EXPECT_TRUE(negative.discounts.empty());
  // The exclusive 1 % has no effect either: the cost is exactly −2 × 12.50.
  EXPECT_EQ(negative.cost, dec("-25.00"));

  // Write-off takes the income price; cost keeps full precision.
  auto writeoff = build_order_line(product({}), std::nullopt, dec("1.333"), "o", OrderType::WriteOff);
  EXPECT_EQ(writeoff.price, dec("9.00"));
  // 1.333 × 9.00 = 11.99700 keeps all five decimals, where rounding to money would give 12.00. The
  // text comparison is what makes the scale visible.
  EXPECT_EQ(writeoff.cost.to_string(), "11.99700");

  // A line without product stays as it is.
  OrderItemEntity bare;
  bare.count = dec("3");
  bare.price = dec("2");
  bare.cost = dec("7");
  // Recalculating from count and price would give 6, so a cost that stays 7 shows that the line
  // was left alone.
  recalc_order_line(bare, OrderType::Sale);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(bare.cost, dec("7"));
  EXPECT_EQ(bare.tax, dec("0"));
}

}  // namespace
}  // namespace dorvant::usecases
