#pragma once
// Opening a new shop or stock order (sale, return, receipt, issue, write-off), and the pricing
// and balance the order commands run with.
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

namespace dorvant::usecases {

// The catalogue's line pricing (taxes, best discount, cost).
const LinePricing& catalogue_line_pricing();
// products.balance recomputed from the order lines.
const ProductBalance& stored_product_balance();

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
                                                               const NewOrder& request);

}  // namespace dorvant::usecases
