#pragma once
// The till's list of open orders in memory (station::ActiveOrders), changed by whole entries matched
// by id. Each call holds the list's lock for its own short step only, never across a database
// call.

#include <optional>
#include <string>

#include "records/order_records.hpp"
#include "station/shared_state.hpp"

namespace dorvant::usecases {

// A copy of the first entry with this id.
std::optional<records::OrderEntity> find_active_order(const station::ActiveOrders& list, const std::string& id);
// The order becomes the first entry.
void insert_active_order(station::ActiveOrders& list, records::OrderEntity order);
// Replaces the first entry with the order's id; an order not in the list is not added.
// True when an entry was replaced.
bool replace_active_order(station::ActiveOrders& list, const records::OrderEntity& order);
// Removes every entry with this id.
void remove_active_order(station::ActiveOrders& list, const std::string& id);

}  // namespace dorvant::usecases
