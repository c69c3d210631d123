#pragma once
// Reading orders for the till: the open orders it keeps in memory, and the paged order table
// (also how the receipt printers fetch the one order they print: filter by id, one row a page).
//
//   auto open = DORVANT_TRY(fetch_active_orders(store, now));   // start-up fills station::ActiveOrders
//   auto page = DORVANT_TRY(list_orders_paged(store, request, now));
//
// The lines' products come with their prices at `now`.

#include <cstdint>
#include <string>
#include <vector>

#include "records/filters.hpp"
#include "records/order_records.hpp"
#include "records/paging.hpp"
#include "database/data_store.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::usecases {

using OrderPage = records::PagedResponse<records::OrderEntity>;

// Every live order not yet moved, newest first, each with its lines, client and payments.
[[nodiscard]] types::Result<std::vector<records::OrderEntity>> fetch_active_orders(const database::DataStore& store,
                                                                                   const types::UtcTime& now);

// One page of the order table with the relations of its orders; `count` and `pageCount` over
// every matching order. Validation("rows_must_be_positive") for a page of 0 rows.
[[nodiscard]] types::Result<OrderPage> list_orders_paged(const database::DataStore& store,
                                                         const records::OrderTableRequest& request,
                                                         const types::UtcTime& now);

// The last finished dispenser sales of one dispenser, newest first (at most `limit`).
[[nodiscard]] types::Result<std::vector<records::OrderEntity>> list_dispenser_history(const database::DataStore& store,
                                                                                      const std::string& dispenser_id,
                                                                                      std::uint64_t limit,
                                                                                      const types::UtcTime& now);

}  // namespace dorvant::usecases
