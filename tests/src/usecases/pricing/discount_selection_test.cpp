/*
 * Checks how a discount rule is turned into an amount for an order line, and how one discount is
 * picked among those of a product and its group. The first table feeds single rules to
 * discount_amount and discount_eligible_base. The second passes whole products to
 * choose_line_discount, which filters the candidates, compares their amounts and returns at most
 * one applied record. The last test covers preview_line_amounts, which prices one given rule
 * without that filtering. The builders below fill only the fields these functions are tested on.
 */
#include "support/decimal_text.hpp"
#include "usecases/pricing/discount_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvant::usecases {
namespace {

using namespace records;
using types::Decimal;

using dorvant::testing::dec;

// Builds a rule for the two sale channels, Sale and SaleDispenser. The id is derived from the
// name, so two rules made with one name share an id and count as the same discount, which the
// shared product and group case depends on.
DiscountEntity discount(const char* name, DiscountUnitType unit, const char* value, DiscountBoundType bound_type,
                        const char* bound, bool only_above = false) {
  DiscountEntity d;
  d.id = std::string("id-") + name;
  d.name = name;
  d.discount_unit_type = unit;
  d.value = dec(value);
  d.discount_bound_type = bound_type;
  d.bound = dec(bound);
  d.only_above_bound = only_above;
  d.order_types = {OrderType::Sale, OrderType::SaleDispenser};
  return d;
}

constexpr auto kPercent = DiscountUnitType::Percent;
constexpr auto kMoneySum = DiscountUnitType::MoneySum;
constexpr auto kMoneyPrice = DiscountUnitType::MoneyPrice;
constexpr auto kCount = DiscountUnitType::Count;
constexpr auto kMoney = DiscountBoundType::Money;
constexpr auto kVolume = DiscountBoundType::Volume;

// One rule applied to one line. Numbers are kept as text so that they reach Decimal exactly,
// without passing through a binary fraction.
struct AmountCase {
  const char* label;
  DiscountEntity discount;
  const char* count;
  const char* price;
  const char* amount;
  // This is the quantity the rule is measured on, not proof that it pays: a line below its bound
  // still reports its full quantity with an amount of 0.
  const char* applied;  // the eligible quantity
};

// Covers the unit types against both bound types. With 10 at 12.50 the line is 125.00, so 5 %
// gives 6.25; counted only above a bound of 100, the base is 25.00, giving 1.25 on 25 / 12.50 = 2
// units.
TEST(DiscountAmount, EveryKindAndBound) {
  // Reaching the bound exactly is enough to qualify. A Count rule of 3 on 7 units frees two whole
  // groups, 2 × 10 = 20.00, and a fixed sum of 200 is cut to the line's 125.00. For 1.005 units at
  // 10.00, 10 % is 1.005 and rounds half to even, to 1.00.
  const std::vector<AmountCase> cases = {
      {"percent over a money bound", discount("d", kPercent, "5", kMoney, "100"), "10", "12.50", "6.25", "10"},
      {"percent only above the bound", discount("d", kPercent, "5", kMoney, "100", true), "10", "12.50", "1.25", "2"},
      {"below the money bound", discount("d", kPercent, "5", kMoney, "150"), "10", "12.50", "0", "10"},
      {"equal to the bound qualifies", discount("d", kPercent, "10", kMoney, "125"), "10", "12.50", "12.50", "10"},
      {"money sum capped at the line", discount("d", kMoneySum, "200", kMoney, "0"), "10", "12.50", "125.00", "10"},
      {"money per unit above a volume bound", discount("d", kMoneyPrice, "0.50", kVolume, "20", true), "30", "12.50",
       "5.00", "10"},
      {"below the volume bound", discount("d", kMoneyPrice, "0.50", kVolume, "20"), "19.99", "12.50", "0", "19.99"},
      {"every third unit free", discount("d", kCount, "3", kVolume, "0"), "7", "10", "20.00", "7"},
      {"count larger than the line", discount("d", kCount, "8", kVolume, "0"), "7", "10", "0", "7"},
      {"count value 0", discount("d", kCount, "0", kVolume, "0"), "7", "10", "0", "7"},
      {"count ignores only-above", discount("d", kCount, "3", kVolume, "2", true), "7", "10", "20.00", "7"},
      {"money sum ignores only-above", discount("d", kMoneySum, "3", kMoney, "50", true), "10", "12.50", "3", "10"},
      {"only-above with bound 0 takes the whole line", discount("d", kPercent, "10", kMoney, "0", true), "10", "12.50",
       "12.50", "10"},
      {"only-above, money bound, price 0", discount("d", kPercent, "10", kMoney, "0.01", true), "10", "0", "0", "0"},
      {"count 0", discount("d", kPercent, "10", kMoney, "0"), "0", "12.50", "0", "0"},
      {"a negative value never adds", discount("d", kMoneySum, "-5", kMoney, "0"), "10", "12.50", "0", "10"},
      {"ties go to the even digit", discount("d", kPercent, "10", kMoney, "0"), "1.005", "10.00", "1.00", "1.005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(discount_amount(c.discount, dec(c.count), dec(c.price)), dec(c.amount));
    // Checked apart from the amount because a price of 0 with a money bound has no quantity to
    // divide out; the expected result there is 0.
    EXPECT_EQ(discount_eligible_base(c.discount, dec(c.count), dec(c.price)).quantity, dec(c.applied));
  }
}

// A missing group and a group with an empty discount list are different inputs, hence the optional
// around the vector.
ProductEntity product_with(std::vector<DiscountEntity> own, std::optional<std::vector<DiscountEntity>> group) {
  ProductEntity p;
  p.name = "Cola";
  p.discounts = std::move(own);
  if (group) {
    GroupEntity g;
    g.name = "Drinks";
    g.discounts = std::move(*group);
    p.group = std::move(g);
  }
  return p;
}

// The line is the same 10 at 12.50 in each case, so expected amounts are shares of 125.00 or fixed
// sums.
struct ChoiceCase {
  const char* label;
  ProductEntity product;
  OrderType order_type;
  const char* chosen;  // name of the chosen discount, "" for none
  const char* amount;
};

TEST(DiscountChoice, OneBestDiscountPerLine) {
  // At 50 % this rule and the next would each give 62.50 and beat the others, so a filter that let
  // one through would show at once.
  auto deleted = discount("Deleted", kPercent, "50", kMoney, "0");
  deleted.deleted_at = "2026-01-01T00:00:00+00:00";
  auto other_channel = discount("Contract", kPercent, "50", kMoney, "0");
  other_channel.order_types = {OrderType::ContractSaleDispenser};
  // The copy keeps the id but gets a name that sorts first and a rate worth 50.00, so it would win
  // by either measure if it were treated as a separate candidate.
  auto shared_on_group = discount("Shared", kPercent, "5", kMoney, "0");
  shared_on_group.name = "AAA group copy";
  shared_on_group.value = dec("40");  // same id as the product's: counts once, as the product's

  const std::vector<ChoiceCase> cases = {
      {"no discounts, no group", product_with({}, std::nullopt), OrderType::Sale, "", "0"},
      {"product wins an equal group discount",
       product_with({discount("P", kPercent, "5", kMoney, "0")}, {{discount("G", kPercent, "5", kMoney, "0")}}),
       OrderType::Sale, "P", "6.25"},
      {"a larger group discount wins",
       product_with({discount("P", kPercent, "5", kMoney, "0")}, {{discount("G", kPercent, "6", kMoney, "0")}}),
       OrderType::Sale, "G", "7.50"},
      {"equal product discounts: the first name wins",
       product_with({discount("B", kPercent, "5", kMoney, "0"), discount("A", kPercent, "5", kMoney, "0")}, {}),
       OrderType::Sale, "A", "6.25"},
      {"a name that is a prefix sorts first",
       product_with({discount("Ab", kMoneySum, "1", kMoney, "0"), discount("A", kMoneySum, "1", kMoney, "0")}, {}),
       OrderType::Sale, "A", "1"},
      {"deleted and other-channel discounts are skipped",
       product_with({deleted, other_channel, discount("Small", kMoneySum, "1", kMoney, "0")}, std::nullopt),
       OrderType::Sale, "Small", "1"},
      {"the channel decides", product_with({other_channel}, std::nullopt), OrderType::ContractSaleDispenser, "Contract",
       "62.50"},
      {"an empty order type list applies nowhere",
       [] {
         auto d = discount("Nowhere", kPercent, "5", kMoney, "0");
         // No order types means no channel at all, not every channel.
         d.order_types.clear();
         return product_with({d}, std::nullopt);
       }(),
       OrderType::Sale, "", "0"},
      {"a discount both on product and group counts as the product's",
       product_with({discount("Shared", kPercent, "5", kMoney, "0")}, {{shared_on_group}}), OrderType::Sale, "Shared",
       "6.25"},
      {"a zero amount is never chosen",
       product_with({discount("High bound", kPercent, "5", kMoney, "1000")}, std::nullopt), OrderType::Sale, "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto line = choose_line_discount(c.product, dec("10"), dec("12.50"), c.order_type);
    EXPECT_EQ(line.amount, dec(c.amount));
    // No choice is told by an empty row list together with an amount of 0, not by a row worth 0.
    if (std::string(c.chosen).empty()) {
      EXPECT_TRUE(line.rows.empty());
    } else {
      ASSERT_EQ(line.rows.size(), 1u);
      EXPECT_EQ(line.rows[0].name, c.chosen);
      EXPECT_EQ(line.rows[0].value, dec(c.amount));
    }
  }
}

// The record keeps its own copy of the rule's terms next to the computed value. Here 125.00 is
// 25.00 above the bound, so the value is 1.25 and the applied count is 2, while rate and bound
// stay as entered.
TEST(DiscountChoice, AppliedRecordCopiesTheRule) {
  const auto p = product_with({discount("Above", kPercent, "5", kMoney, "100", true)}, std::nullopt);
  const auto line = choose_line_discount(p, dec("10"), dec("12.50"), OrderType::SaleDispenser);
  ASSERT_EQ(line.rows.size(), 1u);
  const auto& row = line.rows[0];
  // The function returns the record unattached: it has no id and names no order item.
  EXPECT_FALSE(row.id);
  EXPECT_EQ(row.order_item_id, "");
  EXPECT_EQ(row.value, dec("1.25"));
  EXPECT_EQ(row.unit_type, kPercent);
  EXPECT_EQ(row.rate, dec("5"));
  EXPECT_EQ(row.bound, dec("100"));
  EXPECT_EQ(row.bound_type, kMoney);
  EXPECT_TRUE(row.only_above_bound);
  EXPECT_EQ(row.applied_count, dec("2"));
}

TEST(DiscountPreview, BaseRoundedDiscountFromTheExactAmount) {
  auto rule = discount("Ten", kPercent, "10", kMoney, "0");
  rule.deleted_at = "2026-01-01T00:00:00+00:00";  // the preview runs no candidate filter
  rule.order_types = {OrderType::Income};
  // 1.005 × 10.00 gives a base of 10.05. The discount is 1.005 before rounding and 1.00 after it,
  // and the total is 10.05 − 1.00 = 9.05.
  const auto preview = preview_line_amounts(rule, dec("1.005"), dec("10.00"));
  EXPECT_EQ(preview.base, dec("10.05"));
  EXPECT_EQ(preview.discount, dec("1.00"));
  EXPECT_EQ(preview.total, dec("9.05"));

  // The line is worth 20.00, far below the bound of 500, so the total equals the base.
  const auto below = preview_line_amounts(discount("B", kPercent, "10", kMoney, "500"), dec("2"), dec("10.00"));
  EXPECT_EQ(below.discount, dec("0"));
  EXPECT_EQ(below.total, below.base);

  const auto free = preview_line_amounts(discount("F", kPercent, "10", kMoney, "0"), dec("2"), dec("0"));
  EXPECT_EQ(free.base, dec("0"));
  EXPECT_EQ(free.total, dec("0"));
}

}  // namespace
}  // namespace dorvant::usecases
