#pragma once
// The end of a pour: the fuel line settled from the fuelling volume, the fuelling order moved,
// the product's balance and the order's totals recomputed, all in one transaction.

#include <functional>
#include <string>

#include "records/order_records.hpp"
#include "usecases/orders/order_store_lines.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace SQLite {
class Database;
}

namespace dorvant::usecases {

// Recomputes products.balance of one product on the transaction handed in (it sees the
// transaction's own changes). Owned by the product store; handed in by the callers.
using ProductBalance = std::function<types::Result<void>(SQLite::Database& tx, const std::string& product_id)>;

// Completes the pour of the order: the line named by `fueling_order_item_id` is settled
// (settle_fueling_line), the balance of its product recomputed, `summ` / `tax` of the row set to
// the sums of the live lines (updated_at and version untouched), then the order is reloaded.
// Dispenser("order_id_not_found") before any read; Dispenser("order_item_not_found") when no
// line matches; any failure rolls the whole completion back. The order stays open. `now` is the
// fuelling order's d_move.
[[nodiscard]] types::Result<records::OrderEntity> complete_fueling(const database::DataStore& store,
                                                                   const records::OrderEntity& order,
                                                                   const LinePricing& pricing,
                                                                   const ProductBalance& balance,
                                                                   const types::UtcTime& now);
// The same writes on a transaction the caller holds (and commits); the order is not reloaded.
[[nodiscard]] types::Result<void> complete_fueling_on(SQLite::Database& tx, const records::OrderEntity& order,
                                                      const LinePricing& pricing, const ProductBalance& balance,
                                                      const types::UtcTime& now);

}  // namespace dorvant::usecases
