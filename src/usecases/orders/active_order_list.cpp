#include "usecases/orders/active_order_list.hpp"

#include <algorithm>

namespace dorvant::usecases {

using Orders = std::vector<records::OrderEntity>;

std::optional<records::OrderEntity> find_active_order(const station::ActiveOrders& list, const std::string& id) {
  return list.with([&](const Orders& orders) -> std::optional<records::OrderEntity> {
    const auto it = std::ranges::find_if(orders, [&](const auto& o) { return o.id == id; });
    if (it == orders.end()) return std::nullopt;
    return *it;
  });
}

void insert_active_order(station::ActiveOrders& list, records::OrderEntity order) {
  list.with([&](Orders& orders) { orders.insert(orders.begin(), std::move(order)); });
}

bool replace_active_order(station::ActiveOrders& list, const records::OrderEntity& order) {
  if (!order.id) return false;
  return list.with([&](Orders& orders) {
    const auto it = std::ranges::find_if(orders, [&](const auto& o) { return o.id == order.id; });
    if (it == orders.end()) return false;
    *it = order;
    return true;
  });
}

void remove_active_order(station::ActiveOrders& list, const std::string& id) {
  list.with([&](Orders& orders) { std::erase_if(orders, [&](const auto& o) { return o.id == id; }); });
}

}  // namespace dorvant::usecases
