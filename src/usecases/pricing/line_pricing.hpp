#pragma once
// Pricing of one order line: the unit price for the order's type, the line's taxes, its one
// best discount (discount_selection.hpp) and its cost. Pure computation on values the caller
// owns; storing the line with its tax and discount rows is the caller's.
//
//   auto line = usecases::build_order_line(product, std::nullopt, count, order_id, OrderType::Sale);
//   line.count += more;                                 // a repeated product merged in
//   usecases::recalc_order_line(line, OrderType::Sale); // taxes, discount and cost follow
//
// Money rounds to 2 places with ties to even, only where said: each tax value, both tax
// totals and the discount amount. count × price and the cost keep their full precision.
// Taxes are taken from the undiscounted count × price:
//   inclusive tax = amount × rate / (100 + sum of the inclusive rates of that order type)
//   exclusive tax = amount × rate / 100
//   cost          = count × price + exclusive taxes − discount
// Every call writes one line "Calculating taxes for product: …" to standard output.

#include <optional>
#include <string>
#include <vector>

#include "records/order_records.hpp"

namespace dorvant::usecases {

// Money to 2 places, ties to the even digit (1.875 → 1.88, 1.865 → 1.86).
types::Decimal round_money(const types::Decimal& value);

// The product's unit price for an order type: income price for Income and WriteOff, outcome
// price for Outcome, sale price for the rest.
types::Decimal unit_price_for(const records::ProductEntity& product, records::OrderType order_type);

struct LineTaxes {
  std::vector<records::OrderItemTaxEntity> rows;  // one per tax with a positive amount, in list order
  types::Decimal total;                           // every tax, rounded
  types::Decimal exclusive;                       // the exclusive ones, rounded
};

// The taxes of the product's list whose order type is the order's, on count × price.
LineTaxes compute_line_taxes(const records::ProductEntity& product, const types::Decimal& count,
                             const types::Decimal& price, records::OrderType order_type);

// A new line of `count` units of the product at its price for the order type; `base_price`
// keeps that catalogue price. The line's id is left for the order store to assign.
records::OrderItemEntity build_order_line(records::ProductEntity product,
                                          std::optional<records::FuelingOrderEntity> fueling_order,
                                          const types::Decimal& count, std::string order_id,
                                          records::OrderType order_type);

// Recomputes taxes, discount and cost from the line's current count and price (which the
// caller may have replaced); `price` and `base_price` stay. A line without product is left as
// it is.
void recalc_order_line(records::OrderItemEntity& line, records::OrderType order_type);

}  // namespace dorvant::usecases
