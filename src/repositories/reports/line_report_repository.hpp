#pragma once
// The sold-line reports over the order tables: the paged sold lines with totals, the unpaged
// sold lines, the pour journal, the totals per nozzle and the tax report. Each is one or two
// statements of fixed text; every value of a request is bound, sort columns and directions are
// picked from fixed lists. Reads only.
//
// Periods are texts compared with the stored date-time texts, both bounds inclusive; an
// order's effective date is its received date when set, else its move date. Amounts come back
// from SQL as REAL and become decimals without further rounding (a value that is not finite: 0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/filters.hpp"
#include "records/paging.hpp"
#include "records/report_records.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/time.hpp"

namespace dorvant::database {
class Conn;
}

namespace dorvant::repositories {

// The largest page the paged reports serve.
inline constexpr std::uint64_t kReportPageCap = 100000;

// Page numbers of a paged report: page 0 counts as 1, rows 0 as 1, more than the cap as the cap.
struct ReportPage {
  std::uint64_t page = 1;
  std::uint64_t size = 1;
  std::uint64_t offset = 0;
};
ReportPage report_page(std::uint64_t page, std::uint64_t rows);

using OrderItemDetailPage = records::PagedResponse<records::OrderItemDetailRow, records::OrderItemDetailTotals>;
using FuelingOrderDetailPage = records::PagedResponse<records::FuelingOrderDetailRow>;

// One page of the sold lines of moved orders in the period, with the count and the totals of
// every matching line (count to 3 places, cost and discount to 2, half to even).
types::Result<OrderItemDetailPage> order_items_detail_page(const database::Conn& conn,
                                                           const records::OrderItemDetailPagedFilter& filter);

// Every sold line of moved orders in the period, by effective date.
types::Result<std::vector<records::OrderItemDetailRow>> order_items_detail(
    const database::Conn& conn, const records::OrderItemDetailFilter& filter);

// One page of the moved pours in the period, by move time.
types::Result<FuelingOrderDetailPage> fueling_orders_detail_page(const database::Conn& conn,
                                                                 const records::FuelingOrderDetailPagedFilter& filter);

// Per nozzle: the volume and money of its live pours (moved within the bounds given) and the
// count and cost of the lines that billed them; one entry per nozzle with a counted pour.
types::Result<std::vector<records::NozzleSummaryTotals>> summary_totals_by_nozzle(
    const database::Conn& conn, const std::optional<types::UtcTime>& start, const std::optional<types::UtcTime>& end);

// Per tax name, over the lines of Sale and SaleDispenser orders moved in the period: the sum of
// the tax amounts, the number of orders and the average recorded rate; largest total first.
types::Result<std::vector<records::TaxReportRow>> tax_report(const database::Conn& conn,
                                                             const records::TaxReportFilter& filter);

}  // namespace dorvant::repositories
