#pragma once
// Readings of the order aggregate shared by the close, the move and the till's end of a pour.
// None touches the database or shared state, and none changes its argument.
//
// Terms: a fuelling line has a fuelling order; an EV line is a fuelling line with a charging
// transaction id; an open fuelling line is a fuelling line without d_move.

#include <optional>
#include <string>
#include <vector>

#include "records/order_records.hpp"

namespace dorvant::usecases {

// The first line whose id equals the order's fueling_order_item_id, compared as optional texts
// (an empty fueling_order_item_id matches only a line without id).
const records::OrderItemEntity* find_order_line(const records::OrderEntity& order);
// The nozzle of the first fuelling line, finished or not.
std::optional<std::string> fueling_line_nozzle_id(const records::OrderEntity& order);
// Some line is an open fuelling line.
bool has_open_fueling(const records::OrderEntity& order);
// The summ of the first CashlessFuel payment, else the fallback.
types::Decimal find_cashless_fuel_payment(const std::vector<records::PaymentEntity>& payments,
                                          const types::Decimal& fallback);
// The product ids of the lines, ascending, without repeats.
std::vector<std::string> distinct_line_product_ids(const records::OrderEntity& order);

}  // namespace dorvant::usecases
