#pragma once
// What keeps the open shift from closing: dispensers that are pouring (or settling the end of
// a pour), and active sale orders whose fuelling is still open or that are still unpaid.

#include <vector>

#include "records/equipment_records.hpp"
#include "records/order_records.hpp"
#include "records/user_records.hpp"

namespace dorvant::usecases {

// Pouring blockers first (dispenser order), then one blocker at most per order (order
// order). Only Sale, SaleDispenser, ContractSaleDispenser and Returns orders with items block.
std::vector<records::ShiftCloseBlocker> compute_close_blockers(const std::vector<records::DispenserEntity>& dispensers,
                                                               const std::vector<records::OrderEntity>& orders);

}  // namespace dorvant::usecases
