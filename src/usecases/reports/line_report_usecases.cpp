/*
 * Answers the line reports by handing each request to its repository query and returning that
 * query's result or error unchanged. Queries that need a connection go through on_connection,
 * which borrows one from the store for the length of the call; the movement report gives its
 * repository the store itself. No state is kept between calls.
 */
#include "usecases/reports/line_report_usecases.hpp"

#include "database/statement_exec.hpp"

namespace dorvant::usecases {

namespace repo = repositories;
template <class T>
using Result = types::Result<T>;

namespace {

// Runs a report on one pooled connection.
template <class Report>
auto on_connection(const database::DataStore& store, Report&& report)
    -> decltype(report(std::declval<const database::Conn&>())) {
  // The lease is a named local so that it outlives the report: the Conn below works on the lease's
  // database handle. When acquire fails, its error is returned here and the report is never
  // called.
  auto lease = DORVANT_TRY(store.acquire());
  // The result must own its rows, because the lease ends with this function; a result still
  // reading through the connection would outlast it.
  return report(database::Conn(lease.db()));
}

}  // namespace

Result<repo::OrderItemDetailPage> get_order_items_detail_paged(const database::DataStore& store,
                                                               const records::OrderItemDetailPagedFilter& filter) {
  // Capturing by reference is enough here, since on_connection runs the lambda before it returns.
  return on_connection(store, [&](const database::Conn& c) { return repo::order_items_detail_page(c, filter); });
}

Result<std::vector<records::OrderItemDetailRow>> get_order_items_detail(const database::DataStore& store,
                                                                        const records::OrderItemDetailFilter& filter) {
  return on_connection(store, [&](const database::Conn& c) { return repo::order_items_detail(c, filter); });
}

Result<repo::FuelingOrderDetailPage> get_fueling_orders_detail_paged(
    const database::DataStore& store, const records::FuelingOrderDetailPagedFilter& filter) {
  return on_connection(store, [&](const database::Conn& c) { return repo::fueling_orders_detail_page(c, filter); });
}

Result<std::vector<records::NozzleSummaryTotals>> get_summary_totals_by_nozzle(
    const database::DataStore& store, const records::SummaryTotalsParams& params) {
  return on_connection(store, [&](const database::Conn& c) {
    return repo::summary_totals_by_nozzle(c, params.start_date, params.end_date);
  });
}

Result<repo::OrderItemListPage> get_fueling_order_items(const database::DataStore& store,
                                                        const records::FuelingOrderTableRequest& request,
                                                        const types::UtcTime& now) {
  return on_connection(store,
                       [&](const database::Conn& c) { return repo::list_fueling_order_items_page(c, request, now); });
}

Result<std::vector<records::TaxReportRow>> get_tax_report(const database::DataStore& store,
                                                          const records::TaxReportFilter& filter) {
  return on_connection(store, [&](const database::Conn& c) { return repo::tax_report(c, filter); });
}

Result<records::MovementReportReply> get_movement_report(const database::DataStore& store,
                                                         const records::OrderTableRequest& request,
                                                         bool products_by_page, const types::UtcTime& now) {
  // A failed totals query returns its error before any reply is built; products_by_page has no
  // part in the query and only travels in the reply.
  return records::MovementReportReply{DORVANT_TRY(repo::movement_report_totals(store, request, now)), products_by_page};
}

}  // namespace dorvant::usecases
