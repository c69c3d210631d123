#pragma once
// Which one discount a line gets and how much it takes off. Pure computation on decimals.
//
// Amount of one discount for count × price:
//   - 0 when count × price ≤ 0, or when the measure (the count for a Volume bound, the amount
//     for a Money bound) is below `bound` (equal qualifies);
//   - eligible base: the whole line, except for Percent and MoneyPrice with `only_above_bound`
//     and a bound above 0, where only the part above the bound counts;
//   - Percent: eligible amount × value / 100; MoneySum: value; MoneyPrice: eligible quantity ×
//     value; Count: floor(eligible quantity / value) × price (value > 0, else 0);
//   - kept within [0, eligible amount], then rounded to 2 places, ties to even.
//
// Choice: the product's discounts sorted by name (byte order, stable), then the group's
// discounts that are not also the product's, sorted the same way. Soft-deleted ones and those
// whose `order_types` lack the order's type are skipped, as are amounts of 0; a later candidate
// wins only with a strictly larger amount.
//
//   auto [rows, amount] = usecases::choose_line_discount(product, count, price, OrderType::Sale);

#include <optional>
#include <span>
#include <vector>

#include "records/order_records.hpp"
#include "records/report_records.hpp"

namespace dorvant::usecases {

struct EligibleBase {
  types::Decimal quantity;
  types::Decimal amount;
};

EligibleBase discount_eligible_base(const records::DiscountEntity& discount, const types::Decimal& count,
                                    const types::Decimal& price);

// Rounded to 2 places; never below 0.
types::Decimal discount_amount(const records::DiscountEntity& discount, const types::Decimal& count,
                               const types::Decimal& price);

struct ChosenDiscount {
  const records::DiscountEntity* discount = nullptr;  // points into the lists given
  types::Decimal amount;
};

std::optional<ChosenDiscount> select_best_discount(std::span<const records::DiscountEntity> product_discounts,
                                                   std::span<const records::DiscountEntity> group_discounts,
                                                   records::OrderType order_type, const types::Decimal& count,
                                                   const types::Decimal& price);

struct LineDiscount {
  std::vector<records::OrderItemDiscountEntity> rows;  // empty or one record
  types::Decimal amount;                               // 0 without a discount
};

// The line's applied-discount record among the product's and its group's discounts.
LineDiscount choose_line_discount(const records::ProductEntity& product, const types::Decimal& count,
                                  const types::Decimal& price, records::OrderType order_type);

// What one discount takes off: base = count × price to 2 places, the discount by the rules
// above (no candidate filter: deletion and order types are ignored), total = base − discount.
records::PriceBreakdown preview_line_amounts(const records::DiscountEntity& discount, const types::Decimal& count,
                                             const types::Decimal& price);

}  // namespace dorvant::usecases
