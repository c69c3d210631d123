#pragma once
// The order store's reports: the movement report (a page of orders with the money figures of
// every order matching the filter) and the paged fuelling lines (with total volume and amount).
// Every sum is an aggregate the database computes; no line is loaded for a total.
//
// The effective move date of an order is `d_received` when set, else `d_move`; a period on it
// always requires `d_move` to be set, so an order never closed is in no period. Reports that
// write their own SQL splice `effective_move_date_sql_for("o")` and bind the period's values.

#include <string>
#include <string_view>
#include <vector>

#include "records/filters.hpp"
#include "records/order_records.hpp"
#include "records/paging.hpp"
#include "records/report_records.hpp"
#include "database/data_store.hpp"
#include "database/statement.hpp"
#include "shared/types/app_error.hpp"

namespace dorvant::repositories {

using MovementReportRequest = records::LazyTableStateDTO<records::OrderColumn, records::OrderFilter>;
using MovementReportPage = records::PagedResponse<records::OrderEntity, records::MovementReport>;
using FuelingLinesRequest = records::LazyTableStateDTO<records::FuelingOrderColumn, records::FuelingOrderFilter>;
using FuelingLinesPage = records::PagedResponse<records::OrderItemEntity, records::ItemTotals>;

// A piece of SQL with the values its placeholders take, in order.
struct SqlPiece {
  std::string sql;
  std::vector<database::Value> binds;
};

// "COALESCE(<alias>.d_received, <alias>.d_move)".
std::string effective_move_date_sql_for(std::string_view alias);
// The same for the table "orders".
std::string effective_move_date_sql();
// "orders.d_move IS NOT NULL".
std::string order_moved_sql();
// Effective move date BETWEEN from AND to (both included), AND the order moved.
SqlPiece effective_move_date_in_range(types::UtcTime from, types::UtcTime to);
SqlPiece effective_move_date_in_text_range(std::string_view from, std::string_view to);
// Effective move date before the bound, AND the order moved.
SqlPiece effective_move_date_before(std::string_view bound);

// The conditions of the order filter over a statement that contains `orders`: live orders, id,
// client, company (an inner join of clients, name LIKE %text%), order type, and the period on
// `d_move` itself (plain) or on the effective move date. Joins go to `joins`, the conditions are
// appended to `where` (AND) with their values.
void apply_order_query_filter(const records::OrderFilter& filter, bool plain_move_date, std::string& joins,
                              SqlPiece& where);

// One page of live orders matching the filter (sorted by the one column asked, DMove meaning the
// effective move date; by creation date the id breaks ties, and pages follow by key), their
// count, the totals by order type over every matching order's lines, and the income of the
// active contracts signed in the period (0 without one). The money in (sales, dispenser sales,
// outcome orders) and out (income orders, returns, write-offs) are the sums of the lines' costs,
// which hold their taxes; the tax total is the part of them that is tax. The products' prices
// (of the lines, of the quotas a contract income counts) are those at `now`. All is read in one
// read transaction; the count and the totals are read once for a filter and kept while the
// data stands unchanged, for the next pages of the same query.
[[nodiscard]] types::Result<MovementReportPage> movement_report_totals(const database::DataStore& store,
                                                                       const MovementReportRequest& request,
                                                                       const types::UtcTime& now);

// The statements the movement report runs for a request whose figures are not known yet, in
// order: the page (by offset), the count, then the totals statement (for query-plan checks).
std::vector<database::BuiltStatement> movement_report_statements(const MovementReportRequest& request);

// One page of live fuelling orders matching the filter, as their order lines (a page row whose
// line is missing is left out), with the volume and amount over every matching fuelling order;
// the lines' products with their prices at `now`.
[[nodiscard]] types::Result<FuelingLinesPage> get_fueling_order_items_paged(const database::DataStore& store,
                                                                            const FuelingLinesRequest& request,
                                                                            const types::UtcTime& now);

}  // namespace dorvant::repositories
