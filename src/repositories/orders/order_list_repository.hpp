#pragma once
// The order lists: the open orders the till keeps in memory and the paged order table.
//
//   auto open = DORVANT_TRY(find_open_order_rows(conn));              // newest first
//   auto page = DORVANT_TRY(list_order_rows_page(conn, request));     // rows + count
//
// Rows come back as stored; the callers load their relations (load_orders_with_relations).

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/filters.hpp"
#include "database/statement_exec.hpp"
#include "repositories/orders/order_repository.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

// The live orders not yet moved (deleted_at and d_move NULL), newest d_created first.
[[nodiscard]] types::Result<std::vector<OrderRow>> find_open_order_rows(const database::Conn& conn);

struct OrderRowsPage {
  std::vector<OrderRow> rows;
  std::uint64_t count = 0;  // rows matching the filter, whatever the page
};

// One page of orders matching the filter (live ones unless `include_deleted`), sorted by the
// one column asked; page 0 is page 1. A request of 0 rows a page is refused
// (Validation("rows_must_be_positive")).
[[nodiscard]] types::Result<OrderRowsPage> list_order_rows_page(const database::Conn& conn,
                                                                const records::OrderTableRequest& request);

// The live SaleDispenser orders with a finished pour on a nozzle of the dispenser, each once,
// newest d_created first, at most `limit`.
[[nodiscard]] types::Result<std::vector<OrderRow>> find_dispenser_history_rows(const database::Conn& conn,
                                                                               std::string_view dispenser_id,
                                                                               std::uint64_t limit);

}  // namespace dorvant::repositories
