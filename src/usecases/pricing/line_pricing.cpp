/*
 * Prices an order line from its product, count, unit price and order type. `build_order_line` sets
 * the price and product and `recalc_order_line` keeps them, then both hand over to `price_line`,
 * which combines the taxes with the chosen discount into the cost. Nothing is kept between calls,
 * so a changed count or price shows in the amounts only after a recalculation.
 */
#include "usecases/pricing/line_pricing.hpp"
#include "shared/logging/console.hpp"

#include <cstdio>
#include <utility>

#include "usecases/pricing/discount_selection.hpp"

namespace dorvant::usecases {

using records::OrderType;
using types::Decimal;

namespace {

const Decimal kLineHundred(100);

// The one diagnostic line of a tax calculation, written whole so lines of parallel orders
// never interleave.
void print_tax_line(const records::ProductEntity& product, const Decimal& count, const Decimal& price,
                    OrderType order_type) {
  std::string line = "Calculating taxes for product: ";
  line += product.name;
  line += ", count: ";
  count.append_to(line);
  line += ", price: ";
  price.append_to(line);
  line += ", order_type: ";
  line += types::enum_name(order_type);
  logging::print_out(line);
}

// Overwrites the tax and discount rows, so repeated calls do not pile them up. Taxes and discount
// both start from the full price, and inclusive taxes are not added to the cost because the price
// already holds them. Example: 2 units at 50 with an exclusive tax of 10 and a discount of 5 cost
// 100 + 10 − 5 = 105.
void price_line(records::OrderItemEntity& line, const records::ProductEntity& product, OrderType order_type) {
  auto taxes = compute_line_taxes(product, line.count, line.price, order_type);
  auto discount = choose_line_discount(product, line.count, line.price, order_type);
  line.taxes = std::move(taxes.rows);
  line.discounts = std::move(discount.rows);
  line.tax = taxes.total;
  line.discount = discount.amount;
  line.cost = line.count * line.price + taxes.exclusive - discount.amount;
}

}  // namespace

Decimal round_money(const Decimal& value) { return value.round(2, types::RoundingMode::HalfEven); }

Decimal unit_price_for(const records::ProductEntity& product, OrderType order_type) {
  switch (order_type) {
    case OrderType::Income:
    case OrderType::WriteOff:
      return product.income_price;
    case OrderType::Outcome:
      return product.outcome_price;
    case OrderType::Sale:
    case OrderType::SaleDispenser:
    case OrderType::ContractSaleDispenser:
    case OrderType::Returns:
      return product.sale_price;
  }
  // Every listed type returns inside the switch; this line serves a value outside the listed ones.
  return product.sale_price;
}

LineTaxes compute_line_taxes(const records::ProductEntity& product, const Decimal& count, const Decimal& price,
                             OrderType order_type) {
  const Decimal amount = count * price;
  print_tax_line(product, count, price, order_type);

  // The inclusive rates must be summed before any tax is computed, since each inclusive tax is
  // divided by the same total. With rates 12 and 8 on an amount of 120 the divisor is 120, giving
  // taxes of 12 and 8 and leaving 100 net.
  Decimal inclusive_rates;
  for (const auto& tax : product.taxes) {
    if (tax.order_type == order_type && tax.is_inclusive) inclusive_rates += tax.rate;
  }
  // A divisor of 0 (inclusive rates summing to −100) throws DecimalOverflow: the command that
  // prices the line fails instead of storing a made-up tax.
  const Decimal inclusive_divisor = kLineHundred + inclusive_rates;

  LineTaxes out;
  for (const auto& tax : product.taxes) {
    if (tax.order_type != order_type) continue;
    const Decimal value =
        round_money(tax.is_inclusive ? amount * tax.rate / inclusive_divisor : amount * tax.rate / kLineHundred);
    // Tested after rounding, so a tax that rounds to nothing gets no row: 10% of 0.04 is 0.004,
    // which becomes 0.00. A negative amount with a positive rate is dropped as well.
    if (value.signum() <= 0) continue;
    // Adds the rounded value, which keeps the total equal to the sum of the rows: two exclusive
    // 10% taxes on 0.14 give 0.01 each and a total of 0.02, not 0.03.
    out.total += value;
    if (!tax.is_inclusive) out.exclusive += value;
    records::OrderItemTaxEntity row;
    row.name = tax.short_name;
    row.value = value;
    row.rate = tax.rate;
    out.rows.push_back(std::move(row));
  }
  out.total = round_money(out.total);
  out.exclusive = round_money(out.exclusive);
  return out;
}

records::OrderItemEntity build_order_line(records::ProductEntity product,
                                          std::optional<records::FuelingOrderEntity> fueling_order,
                                          const Decimal& count, std::string order_id, OrderType order_type) {
  records::OrderItemEntity line;
  line.order_id = std::move(order_id);
  line.fueling_order = std::move(fueling_order);
  line.count = count;
  // The price has to be read before `product` is moved into the line below; from then on pricing
  // uses the line's own copy.
  line.price = unit_price_for(product, order_type);
  line.base_price = line.price;
  line.product = std::move(product);
  price_line(line, *line.product, order_type);
  return line;
}

void recalc_order_line(records::OrderItemEntity& line, OrderType order_type) {
  if (!line.product) return;
  price_line(line, *line.product, order_type);
}

}  // namespace dorvant::usecases
