/*
 * Small lookups over an order's lines and payments that scan in list order and stop at the first
 * match; only the product ids are collected from the whole list.
 */
#include "usecases/orders/order_readings.hpp"

#include <algorithm>

namespace dorvant::usecases {

// The pointer refers into order.items, so it holds only while that order lives and its lines are
// not changed; null when no line matches.
const records::OrderItemEntity* find_order_line(const records::OrderEntity& order) {
  for (const auto& line : order.items)
    if (line.id == order.fueling_order_item_id) return &line;
  return nullptr;
}

std::optional<std::string> fueling_line_nozzle_id(const records::OrderEntity& order) {
  for (const auto& line : order.items)
    if (line.fueling_order) return line.fueling_order->nozzle_id;
  return std::nullopt;
}

bool has_open_fueling(const records::OrderEntity& order) {
  return std::ranges::any_of(order.items,
                             [](const auto& line) { return line.fueling_order && !line.fueling_order->d_move; });
}

types::Decimal find_cashless_fuel_payment(const std::vector<records::PaymentEntity>& payments,
                                          const types::Decimal& fallback) {
  for (const auto& p : payments)
    if (p.payment_type == records::PaymentType::CashlessFuel) return p.summ;
  return fallback;
}

std::vector<std::string> distinct_line_product_ids(const records::OrderEntity& order) {
  std::vector<std::string> ids;
  for (const auto& line : order.items)
    if (line.product && line.product->id) ids.push_back(*line.product->id);
  // std::unique drops only adjacent repeats, so the sort must come first: b, a, b becomes a, b, b
  // and then a, b.
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace dorvant::usecases
