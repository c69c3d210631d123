#pragma once
// Opening a new shop or stock order (sale, return, receipt, issue, write-off), an order's comment,
// and the pricing, balance and hold targets the order commands run with.
//
//   auto order = DORVANT_TRY(create_order(store, {OrderType::Sale, client_id, device_id, user_id}));
//   insert_active_order(active, order);      // the caller puts it at the front of the till's list

#include <optional>
#include <string>

#include "records/order_records.hpp"
#include "usecases/orders/order_store_fuelling.hpp"
#include "usecases/orders/order_store_lines.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "repositories/orders/settlement_journal_repository.hpp"
#include "station/shared_state.hpp"

namespace dorvant::usecases {

// The catalogue's line pricing (taxes, best discount, cost).
const LinePricing& catalogue_line_pricing();
// The product store's step after an order write: nothing left to do, as each write of the
// order store already moved products.balance by what it changed in the counted lines (the
// figure the full recompute gives; product_balance_repository.hpp).
const ProductBalance& stored_product_balance();
// The holds as the tables keep them (contracts, contract_products, cards).
const repositories::HoldTargets& stored_hold_targets();

struct NewOrder {
  records::OrderType type = records::OrderType::Sale;
  std::optional<std::string> client_id;
  std::string device_id;
  std::optional<std::string> user_id;  // created_by_user_id
};

// A new open order (no lines, totals 0, version 1) and its "orders" change record (version 0),
// in one transaction; the order as stored. DBDataNotFound("client_not_found") for a client id
// that names no client, before anything is written.
[[nodiscard]] types::Result<records::OrderEntity> create_order(const database::DataStore& store,
                                                               const NewOrder& request, const types::UtcTime& now);

// Sets the comment of the order's row, then of the till's copy, and runs the "on_changed" hook;
// the order as stored. The order's writes are serialised (lock_order_writes).
[[nodiscard]] types::Result<records::OrderEntity> update_order_comment(const database::DataStore& store,
                                                                       station::ActiveOrders& active,
                                                                       const std::string& order_id,
                                                                       const std::optional<std::string>& comment,
                                                                       const types::UtcTime& now);

}  // namespace dorvant::usecases
