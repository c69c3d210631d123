#pragma once
// The sold-line reports (line_report_repository.hpp) and the movement report
// (order_report_repository.hpp): each passes the request on. Reads only.

#include <vector>

#include "database/data_store.hpp"
#include "records/movement_report_reply.hpp"
#include "repositories/orders/line_list_repository.hpp"
#include "repositories/reports/line_report_repository.hpp"
#include "repositories/reports/order_report_repository.hpp"

namespace dorvant::usecases {

types::Result<repositories::OrderItemDetailPage> get_order_items_detail_paged(
    const database::DataStore& store, const records::OrderItemDetailPagedFilter& filter);
types::Result<std::vector<records::OrderItemDetailRow>> get_order_items_detail(
    const database::DataStore& store, const records::OrderItemDetailFilter& filter);
types::Result<repositories::FuelingOrderDetailPage> get_fueling_orders_detail_paged(
    const database::DataStore& store, const records::FuelingOrderDetailPagedFilter& filter);
types::Result<std::vector<records::NozzleSummaryTotals>> get_summary_totals_by_nozzle(
    const database::DataStore& store, const records::SummaryTotalsParams& params);
// The line list's products carry the prices current at `now`.
types::Result<repositories::OrderItemListPage> get_fueling_order_items(const database::DataStore& store,
                                                                       const records::FuelingOrderTableRequest& request,
                                                                       const types::UtcTime& now);
types::Result<std::vector<records::TaxReportRow>> get_tax_report(const database::DataStore& store,
                                                                 const records::TaxReportFilter& filter);
// The movement report's page; with `products_by_page` its lines name their products by id and
// the reply carries each product once (records/movement_report_reply.hpp).
types::Result<records::MovementReportReply> get_movement_report(const database::DataStore& store,
                                                                const records::OrderTableRequest& request,
                                                                bool products_by_page, const types::UtcTime& now);

}  // namespace dorvant::usecases
