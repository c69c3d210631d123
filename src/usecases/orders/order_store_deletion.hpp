#pragma once
// Deleting an order, and giving back the holds its pours took.
//
// A pour for a card, a contract or a contract product's quota holds the card (state Pour), the
// quota (contract_products.reserved) or the contract's money (limit_reserved) until its order is
// closed. Deleting an open order gives them back, in the deletion's own transaction and only when
// the stored row is still open and live, so a retried or concurrent deletion never gives them
// back twice and a deletion that fails gives back nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "records/order_records.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "database/data_store.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::usecases {

// Gives back the holds of every fuelling line of the order on `db`: the quota of its contract
// product (reserved − preset_volume for a Volume quota, − preset_amount for a Sum quota), else the
// contract's reserved money (− preset_amount) when `contract_id` is given, then its card (Ready).
// Each failure is printed as a "[release_hold] ..." line and the walk goes on. The rows given back
// are stamped `now`.
void release_hold(const database::Conn& db, const repositories::HoldTargets& targets, const records::OrderEntity& order,
                  const std::optional<std::string>& contract_id, const types::UtcTime& now);

// Removes the order in one transaction. An order without lines whose total is 0 or less is
// purged (its photos, payments and row deleted; its payments, and the order when it had been
// queued for the central server, queued as deleted copies with version + 1); any other is marked
// deleted with its lines and their fuelling orders, and the balances of its products recomputed.
// Before either, the holds are given back when the stored row is neither deleted nor moved.
// Returns 1 for a mark, the number of order rows removed for a purge.
// Dispenser("order_id_not_found") for an order without id. Every row written is stamped `now`.
[[nodiscard]] types::Result<std::uint64_t> delete_order_record(const database::DataStore& store,
                                                               const records::OrderEntity& order,
                                                               const repositories::HoldTargets& targets,
                                                               const ProductBalance& balance,
                                                               const types::UtcTime& now);

}  // namespace dorvant::usecases
