#pragma once
// What keeps the open shift from closing: dispensers that are pouring (or settling the end of
// a pour), and active sale orders whose fuelling is still open or that are still unpaid.

#include <vector>

#include "domain/entities/equipment_records.hpp"
#include "domain/entities/order_records.hpp"
#include "domain/entities/user_records.hpp"

namespace dorvant::usecases {

// Pouring blockers first (dispenser order), then one blocker at most per order (order
// order). Only Sale, SaleDispenser, ContractSaleDispenser and Returns orders with items block.
std::vector<entities::ShiftCloseBlocker> compute_close_blockers(const std::vector<entities::DispenserEntity>& dispensers,
                                                                const std::vector<entities::OrderEntity>& orders);

}  // namespace dorvant::usecases
