/*
 * Works out what a discount takes off a line and picks the best one for it. The eligible base is
 * computed first, the amount follows from it, and the selection compares those amounts over the
 * product's and then the group's discounts. The chosen discount is copied into a record for the
 * line. The preview uses the same amount calculation but skips the selection, so both give the
 * same figure for the same discount, count and price.
 */
#include "usecases/pricing/discount_selection.hpp"

#include <algorithm>
#include <utility>

#include "usecases/pricing/line_pricing.hpp"

namespace dorvant::usecases {

using records::DiscountBoundType;
using records::DiscountEntity;
using records::DiscountUnitType;
using types::Decimal;

namespace {

const Decimal kHundred(100);

Decimal at_least_zero(const Decimal& v) { return v.signum() < 0 ? Decimal() : v; }

bool applies_to(const DiscountEntity& d, records::OrderType order_type) {
  return std::find(d.order_types.begin(), d.order_types.end(), order_type) != d.order_types.end();
}

// Candidates of one list in name order (byte order, equal names keep their list order).
std::vector<const DiscountEntity*> by_name(std::span<const DiscountEntity> list,
                                           std::span<const DiscountEntity> leave_out = {}) {
  std::vector<const DiscountEntity*> out;
  out.reserve(list.size());
  for (const auto& d : list) {
    // A discount without an id is never treated as a duplicate and stays in the list.
    const bool also_listed = d.id && std::any_of(leave_out.begin(), leave_out.end(),
                                                 [&](const DiscountEntity& other) { return other.id == d.id; });
    if (!also_listed) out.push_back(&d);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DiscountEntity* a, const DiscountEntity* b) { return a->name < b->name; });
  return out;
}

}  // namespace

EligibleBase discount_eligible_base(const DiscountEntity& discount, const Decimal& count, const Decimal& price) {
  const Decimal amount = count * price;
  // MoneySum and Count ignore only_above_bound: for them the bound only decides whether the
  // discount applies at all.
  const bool whole_line = !discount.only_above_bound || discount.bound.signum() <= 0 ||
                          discount.discount_unit_type == DiscountUnitType::MoneySum ||
                          discount.discount_unit_type == DiscountUnitType::Count;
  if (whole_line) return {count, amount};
  if (discount.discount_bound_type == DiscountBoundType::Volume) {
    // With a Volume bound of 20, a count of 50 at price 10 leaves a quantity of 30 and an amount
    // of 300.
    const Decimal quantity = at_least_zero(count - discount.bound);
    return {quantity, quantity * price};
  }
  const Decimal eligible = at_least_zero(amount - discount.bound);
  // A Money bound leaves an amount, turned back into a quantity through the price: 50 at 10 with a
  // bound of 400 leaves 100, which is 10 units. The price check avoids a division by zero.
  return {price.signum() > 0 ? eligible / price : Decimal(), eligible};
}

Decimal discount_amount(const DiscountEntity& discount, const Decimal& count, const Decimal& price) {
  const Decimal amount = count * price;
  if (amount.signum() <= 0) return Decimal();
  const Decimal& measure = discount.discount_bound_type == DiscountBoundType::Volume ? count : amount;
  // A measure equal to the bound passes, yet with only_above_bound nothing lies above it for
  // Percent or MoneyPrice, so their discount still comes out as 0.
  if (measure < discount.bound) return Decimal();
  const auto base = discount_eligible_base(discount, count, price);
  Decimal raw;
  switch (discount.discount_unit_type) {
    case DiscountUnitType::Percent:
      raw = base.amount * discount.value / kHundred;
      break;
    case DiscountUnitType::MoneySum:
      raw = discount.value;
      break;
    case DiscountUnitType::MoneyPrice:
      raw = base.quantity * discount.value;
      break;
    case DiscountUnitType::Count:
      if (discount.value.signum() > 0)
        raw = (base.quantity / discount.value).round(0, types::RoundingMode::Floor) * price;
      break;
  }
  raw = at_least_zero(raw);
  // A fixed sum of 500 on a line of 300 takes off 300. The cap comes before rounding, so the
  // result is never more than the line's amount rounded the same way.
  if (raw > base.amount) raw = base.amount;
  return round_money(raw);
}

std::optional<ChosenDiscount> select_best_discount(std::span<const DiscountEntity> product_discounts,
                                                   std::span<const DiscountEntity> group_discounts,
                                                   records::OrderType order_type, const Decimal& count,
                                                   const Decimal& price) {
  std::optional<ChosenDiscount> best;
  const auto visit = [&](const std::vector<const DiscountEntity*>& candidates) {
    for (const auto* d : candidates) {
      // Filtered before any amount is computed; a discount with an empty order_types list applies
      // to no order.
      if (d->deleted_at || !applies_to(*d, order_type)) continue;
      const Decimal amount = discount_amount(*d, count, price);
      if (amount.is_zero()) continue;
      // The candidate vectors are temporary, but d points into the caller's lists, so the result
      // is valid only while those live. The strict comparison keeps the earlier candidate on a
      // tie.
      if (!best || amount > best->amount) best = ChosenDiscount{d, amount};
    }
  };
  visit(by_name(product_discounts));
  // The group's list comes second, so with 50 from each side the product's discount stays.
  visit(by_name(group_discounts, product_discounts));
  return best;
}

LineDiscount choose_line_discount(const records::ProductEntity& product, const Decimal& count, const Decimal& price,
                                  records::OrderType order_type) {
  std::span<const DiscountEntity> group_discounts;
  // A product without a group leaves the span empty, and only its own discounts compete.
  if (product.group) group_discounts = product.group->discounts;
  const auto chosen = select_best_discount(product.discounts, group_discounts, order_type, count, price);
  if (!chosen) return {};
  const DiscountEntity& d = *chosen->discount;
  records::OrderItemDiscountEntity row;
  row.name = d.name;
  // value is the money taken off this line, while rate below is the discount's own setting: 10
  // percent of 300 gives value 30 and rate 10.
  row.value = chosen->amount;
  row.unit_type = d.discount_unit_type;
  row.rate = d.value;
  row.bound = d.bound;
  row.bound_type = d.discount_bound_type;
  row.only_above_bound = d.only_above_bound;
  // Computed again from the same inputs as the amount, so it is the quantity the discount was
  // based on: 30 of 50 for a Volume bound of 20 with only_above_bound.
  row.applied_count = discount_eligible_base(d, count, price).quantity;
  LineDiscount out;
  out.rows.push_back(std::move(row));
  out.amount = chosen->amount;
  return out;
}

records::PriceBreakdown preview_line_amounts(const DiscountEntity& discount, const Decimal& count,
                                             const Decimal& price) {
  records::PriceBreakdown out;
  out.base = round_money(count * price);
  out.discount = discount_amount(discount, count, price);
  // Both parts are already rounded, so the three figures add up exactly; for a positive line
  // amount the total does not fall below 0.
  out.total = out.base - out.discount;
  return out;
}

}  // namespace dorvant::usecases
